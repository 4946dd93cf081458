/*
 * Turns CSV text into an activity with points and sensor channels. The separator is settled first,
 * then the header record is mapped to column positions, and each later record yields one point
 * plus a sample for every channel cell that holds a number. Records without a usable time or
 * position are skipped with a warning, and a table that gives no points at all ends in an error
 * with an empty activity.
 */
#include "activity_files/parse/csv_parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "activity_files/parse/csv_table_reader.h"
#include "activity_files/parse/message_text.h"
#include "activity_files/parse/timestamp_utils.h"
#include "base/text.h"

namespace korvalt {

namespace {

constexpr std::array<std::string_view, 6> kChannelKeys{"heart_rate", "cadence",     "speed",
                                                       "power",      "temperature", "distance"};
constexpr std::array<std::string_view, 5> kFixedKeys{"timestamp", "latitude", "longitude",
                                                     "elevation", "sport"};

ParseDiagnostic diagnostic(ParseSeverity severity, std::string code, std::string message) {
    return ParseDiagnostic{severity,     std::move(code), std::move(message),
                           std::nullopt, std::nullopt,    std::nullopt};
}

// The cast relies on the names standing in enum order: "Cycling" is lower-cased, matches index 2
// and becomes Sport::cycling. An unrecognised word gives unknown.
Sport parseSport(std::string_view cell) {
    const std::string word = toLowerAscii(cell);
    for (std::size_t i = 0; i < enumCount<Sport>(); ++i) {
        if (EnumTraits<Sport>::names[i] == word) {
            return static_cast<Sport>(i);
        }
    }
    return Sport::unknown;
}

// Column key -> position, in the order the keys first appear; a later column of the same key
// takes the position.
struct HeaderMap {
    std::vector<std::pair<std::string, std::size_t>> columns;

    explicit HeaderMap(const std::vector<std::string>& header) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            std::string key = toLowerAscii(trimBlanks(header[i]));
            bool found = false;
            for (auto& [k, position] : columns) {
                if (k == key) {
                    // For the header "Speed,power,speed" this leaves speed at 2 and power at 1,
                    // with speed still listed first.
                    position = i;
                    found = true;
                    break;
                }
            }
            if (!found) {
                columns.emplace_back(std::move(key), i);
            }
        }
    }

    std::optional<std::size_t> positionOf(std::string_view key) const {
        for (const auto& [k, position] : columns) {
            if (k == key) {
                return position;
            }
        }
        return std::nullopt;
    }
};

// The trimmed cell at a position, none when the position is missing, beyond the record or the
// cell is blank.
std::optional<std::string_view> cellAt(const std::vector<std::string>& record,
                                       std::optional<std::size_t> position) {
    // Records may be shorter than the header, so the position is checked against each one.
    if (!position || *position >= record.size()) {
        return std::nullopt;
    }
    const std::string_view cell = trimBlanks(record[*position]);
    if (cell.empty()) {
        return std::nullopt;
    }
    // The view points into the record, so it must be used before the next record is read into the
    // same vector.
    return cell;
}

std::optional<double> numberAt(const std::vector<std::string>& record,
                               std::optional<std::size_t> position) {
    const auto cell = cellAt(record, position);
    return cell ? readDecimal(*cell) : std::nullopt;
}

// One channel column: where its cells are and, once it has a sample, its channel's index.
struct ChannelColumn {
    std::string key;
    std::size_t position = 0;
    // Stays empty for a column that never gives a number, so such a column adds no channel to the
    // activity.
    std::optional<std::size_t> channelIndex;
};

ActivityParseResult parseTable(std::string_view text) {
    std::vector<ParseDiagnostic> diagnostics;
    // A byte order mark character that survived decoding.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::string separator;
    if (text.starts_with("sep=")) {
        const std::size_t lineEnd = text.find_first_of("\r\n");
        if (lineEnd != std::string_view::npos) {
            // In "sep=;\r\n" the line end is at 5, so the one character from 4 is the separator.
            // The declaration and its line break are then removed, which makes the next line the
            // header.
            const std::string_view declared = trimBlanks(text.substr(4, lineEnd - 4));
            if (!declared.empty()) {
                separator = std::string(declared);
                text.remove_prefix(lineEnd);
                text.remove_prefix(text.starts_with("\r\n") ? 2 : 1);
            }
        }
    }
    // Detection is the fallback when no line declared a separator, and it sees the text without
    // its byte order mark.
    if (separator.empty()) {
        separator = detectCsvSeparator(text);
    }

    CsvTableReader reader(text, separator);
    std::vector<std::string> record;
    if (!reader.next(record)) {
        diagnostics.push_back(diagnostic(ParseSeverity::error, "csv.empty", "CSV file is empty"));
        return ActivityParseResult{{}, std::move(diagnostics)};
    }
    const HeaderMap header(record);
    const auto timestampAt = header.positionOf("timestamp");
    const auto latitudeAt = header.positionOf("latitude");
    const auto longitudeAt = header.positionOf("longitude");
    const auto elevationAt = header.positionOf("elevation");
    const auto sportAt = header.positionOf("sport");
    // The known channels in their fixed order, then every other column in header order.
    std::vector<ChannelColumn> channelColumns;
    for (const auto key : kChannelKeys) {
        if (const auto position = header.positionOf(key)) {
            channelColumns.push_back(ChannelColumn{std::string(key), *position, std::nullopt});
        }
    }
    for (const auto& column : header.columns) {
        // A named reference rather than a structured binding: clang 14, which builds the fuzz
        // targets, cannot capture bindings in a lambda.
        const auto& key = column.first;
        const auto isKnown = [&](const auto& keys) {
            return std::find(keys.begin(), keys.end(), key) != keys.end();
        };
        // The fixed columns are left out because they feed the point and the sport, and the known
        // channels because they were added above.
        if (!isKnown(kChannelKeys) && !isKnown(kFixedKeys)) {
            channelColumns.push_back(ChannelColumn{key, column.second, std::nullopt});
        }
    }

    RawActivity activity;
    // The header counts as row 1, so data starts at 2. Skipped records still advance n, which
    // keeps the row numbers in later warnings in step with the records read.
    for (int n = 2; reader.next(record); ++n) {
        bool allEmpty = true;
        for (const auto& field : record) {
            allEmpty = allEmpty && field.empty();
        }
        // Only a record whose fields are all truly empty is passed over silently; one holding
        // spaces goes on and gets the timestamp warning.
        if (allEmpty) {
            continue;
        }
        const auto cell = cellAt(record, timestampAt);
        const auto time = cell ? tryParseTimestampAssumeUtc(*cell) : std::nullopt;
        if (!time) {
            diagnostics.push_back(
                diagnostic(ParseSeverity::warning, "csv.row.invalid_timestamp",
                           "Row " + std::to_string(n) +
                               " has a missing or unparseable \"timestamp\" column; row skipped."));
            continue;
        }
        const auto lat = numberAt(record, latitudeAt);
        const auto lon = numberAt(record, longitudeAt);
        // A position outside the WGS84 range is as unusable as an unreadable one.
        if (!lat || !lon || std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0) {
            diagnostics.push_back(diagnostic(
                ParseSeverity::warning, "csv.row.invalid_coordinates",
                "Row " + std::to_string(n) +
                    " has a missing or unparseable \"latitude\"/\"longitude\" column; row "
                    "skipped."));
            continue;
        }
        // Samples are added only after this point, so a row refused above loses its sensor values
        // too. An unreadable elevation does not refuse the row; the point just has none.
        activity.points.push_back(GeoPoint{
            .lat = *lat, .lon = *lon, .elevation = numberAt(record, elevationAt), .time = *time});
        // The first recognised sport wins. A blank or unrecognised cell leaves unknown, so the
        // next accepted row is tried.
        if (activity.sport == Sport::unknown) {
            if (const auto sport = cellAt(record, sportAt)) {
                activity.sport = parseSport(*sport);
            }
        }
        for (auto& column : channelColumns) {
            if (const auto value = numberAt(record, column.position)) {
                if (!column.channelIndex) {
                    // Channels enter the map at their first sample, so a column that starts late
                    // comes after those already filled. The index is cached rather than a
                    // reference because adding another channel may move the entries.
                    column.channelIndex = activity.channels.indexOf(Channel(column.key));
                }
                activity.channels.samplesAt(*column.channelIndex).push_back(Sample{*time, *value});
            }
        }
    }
    // The row warnings are kept ahead of this error, so the caller can see why no row was
    // accepted.
    if (activity.points.empty()) {
        diagnostics.push_back(
            diagnostic(ParseSeverity::error, "csv.no_points", "No valid trackpoints found in CSV"));
        return ActivityParseResult{{}, std::move(diagnostics)};
    }
    return ActivityParseResult{std::move(activity), std::move(diagnostics)};
}

}  // namespace

ActivityParseResult CsvParser::parse(std::string_view text) const {
    try {
        return parseTable(text);
    } catch (const std::exception& e) {
        // Nothing above throws on bad content; this is the last guard (memory exhaustion).
        ActivityParseResult result;
        // The result is built afresh, so diagnostics collected before the exception are not in it.
        result.diagnostics.push_back(diagnostic(ParseSeverity::error, "csv.parse_error",
                                                std::string("Failed to parse CSV: ") + e.what()));
        return result;
    }
}

}  // namespace korvalt
