/*
 * Feeds CSV text to CsvParser and checks the points, channels, sport and diagnostics that come
 * out. A row with an unusable time or position is skipped with a warning, while a text that yields
 * no point ends in an error and an empty activity. An unusable cell in another column costs only
 * that value. Record splitting and separator detection are also checked on their own, without the
 * parser.
 */
#include "activity_files/parse/csv_parser.h"

#include <gtest/gtest.h>

#include "activity_files/parse/csv_table_reader.h"
#include "base/iso8601.h"

namespace korvalt {
namespace {

// Dereferences the result unchecked, so the text has to be a valid instant.
Instant utc(const char* text) {
    return *tryParseIsoInstantAssumeUtc(text);
}

ActivityParseResult parse(const std::string& text) {
    return CsvParser{}.parse(text);
}

std::vector<std::string> messages(const ActivityParseResult& r) {
    std::vector<std::string> out;
    for (const auto& d : r.diagnostics) {
        out.push_back(d.message);
    }
    return out;
}

std::vector<std::string> channelIds(const RawActivity& a) {
    std::vector<std::string> out;
    for (const auto& e : a.channels) {
        out.push_back(e.channel.id());
    }
    return out;
}

TEST(CsvParserTest, ReadsRecordsWithZonelessTimesAsUtc) {
    // Column names match whatever their case, CRLF ends a line, and the elevation n/a just leaves
    // the first point without one, with no diagnostic.
    const auto r = parse(
        "Timestamp,Latitude,Longitude,Heart_Rate,Elevation\r\n"
        "2024-05-01T10:00:00,60.1,24.9,120,n/a\r\n"
        "2024-05-01T10:00:01,60.2,24.8,121,15\r\n");
    EXPECT_TRUE(r.diagnostics.empty());
    ASSERT_EQ(r.activity.points.size(), 2u);
    EXPECT_EQ(r.activity.points[0].time, utc("2024-05-01T10:00:00Z"));
    EXPECT_FALSE(r.activity.points[0].elevation.has_value());
    EXPECT_EQ(r.activity.points[1].elevation, 15.0);
    EXPECT_EQ(*r.activity.channels.find(Channel::heartRate()),
              (std::vector<Sample>{{utc("2024-05-01T10:00:00Z"), 120},
                                   {utc("2024-05-01T10:00:01Z"), 121}}));
}

TEST(CsvParserTest, SkipsRecordsWithoutTimeOrPosition) {
    // The header counts as row 1, so the first data line is row 2. A date without a time, NaN, a
    // latitude of 91 and an empty longitude each cost the row; the row of empty cells and the
    // blank line are passed over silently, which is why only four warnings come.
    const auto r = parse(
        "timestamp,latitude,longitude,power\n"
        "2024-05-01,60,25,100\n"
        "2024-05-01T10:00:00Z,NaN,25,101\n"
        "2024-05-01T10:00:01Z,91,25,102\n"
        "2024-05-01T10:00:02Z,60,,103\n"
        ",,,\n"
        "\n"
        "2024-05-01T10:00:03Z,60,25,104\n");
    EXPECT_EQ(r.activity.points.size(), 1u);
    EXPECT_EQ(r.activity.channels.find(Channel::power())->size(), 1u);  // skipped rows give none
    EXPECT_EQ(messages(r),
              (std::vector<std::string>{
                  "Row 2 has a missing or unparseable \"timestamp\" column; row skipped.",
                  "Row 3 has a missing or unparseable \"latitude\"/\"longitude\" column; row "
                  "skipped.",
                  "Row 4 has a missing or unparseable \"latitude\"/\"longitude\" column; row "
                  "skipped.",
                  "Row 5 has a missing or unparseable \"latitude\"/\"longitude\" column; row "
                  "skipped."}));
    EXPECT_EQ(r.diagnostics[0].code, "csv.row.invalid_timestamp");
    EXPECT_EQ(r.diagnostics[1].code, "csv.row.invalid_coordinates");
    EXPECT_EQ(r.diagnostics[0].severity, ParseSeverity::warning);
    EXPECT_FALSE(r.diagnostics[0].node.has_value());
}

TEST(CsvParserTest, WithoutPointsTheResultIsAnError) {
    // In the first case no column is called timestamp, and the cell under "time" holds 25, so both
    // rows fail before the closing error. A byte order mark alone counts as an empty file.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"lat,lon,time\n2024-05-01T10:00:00Z,60,25\n2024-05-01T10:00:01Z,60,25\n",
         {"csv.row.invalid_timestamp", "csv.row.invalid_timestamp", "csv.no_points"}},
        {"timestamp,latitude,longitude\n", {"csv.no_points"}},
        {"", {"csv.empty"}},
        {"\xEF\xBB\xBF", {"csv.empty"}},
    };
    for (const auto& [text, expected] : cases) {
        const auto r = parse(text);
        std::vector<std::string> codes;
        for (const auto& d : r.diagnostics) {
            codes.push_back(d.code);
        }
        EXPECT_EQ(codes, expected) << text;
        EXPECT_EQ(r.activity, RawActivity{}) << text;
        EXPECT_EQ(r.diagnostics.back().severity, ParseSeverity::error);
    }
    EXPECT_EQ(parse("").diagnostics[0].message, "CSV file is empty");
    EXPECT_EQ(parse("timestamp\n").diagnostics[0].message, "No valid trackpoints found in CSV");
}

TEST(CsvParserTest, OtherColumnsBecomeChannelsOfTheirOwnName) {
    const auto r = parse(
        "timestamp,latitude,longitude,Power (W), ,cadence,note,power (w)\n"
        "2024-05-01T10:00:00Z,60,25,1,2,80,abc,5\n"
        "2024-05-01T10:00:01Z,60,25,x,3,,NaN\n");
    // The later "power (w)" column takes the key's position; the key keeps its first place.
    EXPECT_EQ(channelIds(r.activity), (std::vector<std::string>{"cadence", "power (w)", ""}));
    // The first record gives 5 from the later column, not 1 from the earlier; NaN in the second
    // record is no sample.
    EXPECT_EQ(r.activity.channels.find(Channel("power (w)"))->size(), 1u);
    EXPECT_EQ(r.activity.channels.find(Channel("power (w)"))->front().value, 5.0);
    // The column headed by a single space ends up under the empty id, while the text in note
    // leaves no channel at all.
    EXPECT_EQ(r.activity.channels.find(Channel(""))->size(), 2u);
    EXPECT_EQ(r.activity.channels.find(Channel("note")), nullptr);
}

TEST(CsvParserTest, DetectsOrDeclaresTheSeparator) {
    struct Case {
        std::string text;
        std::size_t points;
        std::optional<double> firstPower;
    };
    // A decimal comma is not read as a number: with 60,5 as latitude the row is lost, with 9,5 as
    // power only that sample is. Quoted cells are unquoted first, so "10,5" stays one cell and
    // "1""0" becomes 1"0, neither of them numeric. The tab case also ends its lines with a lone
    // CR.
    const Case cases[] = {
        {"timestamp;latitude;longitude;power\n2024-05-01T10:00:00Z;60,5;25;7\n", 0, std::nullopt},
        {"timestamp;latitude;longitude;power\n2024-05-01T10:00:00Z;60.5;25;7\n"
         "2024-05-01T10:00:01Z;60.5;25;8\n",
         2, 7.0},
        {"sep=|\ntimestamp|latitude|longitude|power\n2024-05-01T10:00:00Z|60|25|9,5\n", 1,
         std::nullopt},
        {"timestamp\tlatitude\tlongitude\tpower\r2024-05-01T10:00:00Z\t60\t25\t3\r", 1, 3.0},
        {"timestamp,latitude,longitude,power\n2024-05-01T10:00:00Z,60,25,\"10,5\"\n", 1,
         std::nullopt},
        {"timestamp,latitude,longitude,power\n2024-05-01T10:00:00Z,60,25,\"1\"\"0\"\n", 1,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.text);
        EXPECT_EQ(r.activity.points.size(), c.points) << c.text;
        const auto* power = r.activity.channels.find(Channel::power());
        EXPECT_EQ(power ? std::optional<double>(power->front().value) : std::nullopt, c.firstPower)
            << c.text;
    }
    // The "sep=" line is not a record: the first data record is still row 2.
    const auto r = parse("sep=|\ntimestamp|latitude|longitude\nnot a time|60|25\n");
    EXPECT_EQ(r.diagnostics.at(0).message,
              "Row 2 has a missing or unparseable \"timestamp\" column; row skipped.");
}

TEST(CsvParserTest, SplitsRecordsInTheTableDialect) {
    const auto split = [](std::string_view text, const char* separator) {
        CsvTableReader reader(text, separator);
        std::vector<std::vector<std::string>> records;
        std::vector<std::string> fields;
        while (reader.next(fields)) {
            records.push_back(fields);
        }
        return records;
    };
    using Records = std::vector<std::vector<std::string>>;
    EXPECT_EQ(split("a,\"10,5\",c\n", ","), (Records{{"a", "10,5", "c"}}));
    EXPECT_EQ(split("\"x\"\"y\",\"line\r\nbreak\"", ","), (Records{{"x\"y", "line\r\nbreak"}}));
    // A quote inside a quoted field that neither doubles nor ends it is kept as text; in an
    // unquoted field a quote is plain text too.
    EXPECT_EQ(split("\"a\"b\",c\nd", ","), (Records{{"a\"b", "c"}, {"d"}}));
    EXPECT_EQ(split("ab\"c,d", ","), (Records{{"ab\"c", "d"}}));
    // A blank line is a record of one empty field, but the final line break starts no further
    // record.
    EXPECT_EQ(split("a\n\nb\r\n", ","), (Records{{"a"}, {""}, {"b"}}));
    EXPECT_EQ(split("a::b::\n", "::"), (Records{{"a", "b", ""}}));
    EXPECT_TRUE(split("", ",").empty());

    EXPECT_EQ(detectCsvSeparator("a;b;c\n1;2;3\n"), ";");
    // The bar wins with two per line against one comma.
    EXPECT_EQ(detectCsvSeparator("a|b,c|d\n1|2,3|4\n"), "|");
    EXPECT_EQ(detectCsvSeparator("a,b;c\n1,2;3\n"), ",");  // a tie goes to the earlier
    EXPECT_EQ(detectCsvSeparator("abc\n"), ",");
    EXPECT_EQ(detectCsvSeparator("a\tb\tc\n"), "\t");
}

TEST(CsvParserTest, TheFirstRecognisedSportWins) {
    // Biking is not recognised and an empty cell is ignored, so the search goes on to the next
    // record; case does not matter.
    const std::pair<const char*, Sport> cases[] = {
        {"Hiking\nrunning", Sport::hiking},
        {"Biking\nrunning", Sport::running},
        {"\nCYCLING", Sport::cycling},
    };
    for (const auto& [cells, sport] : cases) {
        std::string text = "timestamp,latitude,longitude,sport\n";
        std::string rest = cells;
        int second = 0;
        std::size_t start = 0;
        while (true) {
            const std::size_t end = rest.find('\n', start);
            // On the last cell end is npos and the length overshoots, which substr cuts off at the
            // end of the string. The second is written as a single digit, so at most ten cells
            // fit.
            const std::string cell = rest.substr(start, end - start);
            text += "2024-05-01T10:00:0" + std::to_string(second++) + "Z,60,25," + cell + "\n";
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        EXPECT_EQ(parse(text).activity.sport, sport) << cells;
    }
}

}  // namespace
}  // namespace korvalt
