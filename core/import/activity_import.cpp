#include "core/import/activity_import.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "activity_files/api/activity_files_facade.h"
#include "activity_files/channel_mapper.h"
#include "base/text.h"

namespace korvalt {

namespace {

constexpr std::size_t kDetectWindowBytes = 512;

// The time the GPX reader gives a point without one; it stands for "unknown", not for 1970.
constexpr Instant kPlaceholderTime{};

bool hasPlaceholderTime(Instant t) {
    return t == kPlaceholderTime;
}

// The raw channels the import maps, in the order their values fill a sample.
struct MappedChannel {
    std::string_view rawId;
    MetricChannelId id;
    std::optional<double> ImportedSample::*field;
};
const std::array<MappedChannel, 6> kMappedChannels{{
    {"heart_rate", MetricChannelId::hr, &ImportedSample::hr},
    {"cadence", MetricChannelId::cad, &ImportedSample::cad},
    {"power", MetricChannelId::power, &ImportedSample::power},
    {"temperature", MetricChannelId::temp, &ImportedSample::temp},
    {"speed", MetricChannelId::speed, &ImportedSample::speed},
    {"distance", MetricChannelId::distance, &ImportedSample::distance},
}};

std::vector<GeoPoint> usablePointsInTimeOrder(const std::vector<GeoPoint>& points) {
    std::vector<GeoPoint> out;
    out.reserve(points.size());
    for (const GeoPoint& p : points) {
        if (!hasPlaceholderTime(p.time)) {
            out.push_back(p);
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const GeoPoint& a, const GeoPoint& b) { return a.time < b.time; });
    return out;
}

ChannelMap usableChannelsInTimeOrder(const ChannelMap& channels) {
    ChannelMap out;
    for (const auto& entry : channels) {
        std::vector<Sample>& samples = out.samplesAt(out.indexOf(entry.channel));
        samples.reserve(entry.samples.size());
        for (const Sample& s : entry.samples) {
            if (!hasPlaceholderTime(s.time)) {
                samples.push_back(s);
            }
        }
        std::stable_sort(samples.begin(), samples.end(),
                         [](const Sample& a, const Sample& b) { return a.time < b.time; });
    }
    return out;
}

// Gain adds every rise between consecutive present elevations, loss every drop; no smoothing.
std::optional<std::pair<double, double>> ascentAndDescent(
    const std::vector<ImportedSample>& samples) {
    std::optional<double> previous;
    double gain = 0.0;
    double loss = 0.0;
    for (const ImportedSample& s : samples) {
        if (!s.ele) {
            continue;
        }
        if (previous) {
            const double diff = *s.ele - *previous;
            if (diff > 0) {
                gain += diff;
            } else {
                loss -= diff;
            }
        }
        previous = s.ele;
    }
    if (!previous) {
        return std::nullopt;
    }
    return std::pair{gain, loss};
}

std::optional<std::string> sportScalar(const RawActivity& raw) {
    if (raw.sport != Sport::unknown) {
        return std::string(enumName(raw.sport));
    }
    if (raw.gpxTrackType) {
        std::string type(trimBlanks(*raw.gpxTrackType));
        if (!type.empty()) {
            return type;
        }
    }
    return std::nullopt;
}

}  // namespace

ActivityImportException::ActivityImportException(std::string message,
                                                 std::vector<std::string> details)
    : KorvaltError(message), message_(std::move(message)), details_(std::move(details)) {}

std::string ActivityImportException::toString() const {
    return "ActivityImportException: " + message_;
}

std::string ActivityImportException::displayText() const {
    return details_.empty() ? toString() : message_ + ": " + details_.front();
}

ActivityFileFormat activityFileFormatOf(ActivityImportFormat format) {
    return *enumFromName<ActivityFileFormat>(enumName(format));
}

std::optional<ActivityImportFormat> activityImportFormatOf(ActivityFileFormat format) {
    return enumFromName<ActivityImportFormat>(enumName(format));
}

std::optional<ActivityImportFormat> detectActivityImportFormat(
    std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 12 && bytes[8] == '.' && bytes[9] == 'F' && bytes[10] == 'I' &&
        bytes[11] == 'T') {
        return ActivityImportFormat::fit;
    }
    // Searching the raw bytes with ASCII case folding finds exactly what lower-casing the
    // leniently decoded text would: replacement characters never form ASCII, and no other
    // character lower-cases to "<", "g", "p" or "x".
    const auto window = bytes.first(std::min(bytes.size(), kDetectWindowBytes));
    const std::string head =
        toLowerAscii(std::string_view(reinterpret_cast<const char*>(window.data()), window.size()));
    if (head.find("<gpx") != std::string::npos) {
        return ActivityImportFormat::gpx;
    }
    return std::nullopt;
}

ImportedActivity importGpxOrFit(std::span<const std::uint8_t> bytes,
                                std::optional<ActivityImportFormat> format) {
    if (!format) {
        format = detectActivityImportFormat(bytes);
    }
    if (!format) {
        throw ActivityImportException(
            "Cannot detect GPX or FIT (need .FIT signature or <gpx> root)");
    }
    const ActivityLoadResult result = ActivityFiles::load(bytes, activityFileFormatOf(*format));
    std::vector<std::string> errors;
    for (const ParseDiagnostic& d : result.diagnostics) {
        if (d.severity == ParseSeverity::error) {
            errors.push_back(d.message);
        }
    }
    if (!errors.empty()) {
        throw ActivityImportException("Failed to parse " + toUpperAscii(enumName(*format)),
                                      std::move(errors));
    }
    const auto imported = activityImportFormatOf(result.format);
    if (!imported) {
        throw ActivityImportException(
            "Unsupported activity format: " + toUpperAscii(enumName(result.format)) +
            " (only GPX/FIT in v1)");
    }
    return importedActivityFromRaw(result.activity, *imported);
}

ImportedActivity importedActivityFromRaw(const RawActivity& raw, ActivityImportFormat format) {
    const std::vector<GeoPoint> points = usablePointsInTimeOrder(raw.points);
    if (points.empty()) {
        throw ActivityImportException("Activity has no track points");
    }
    const ChannelMap channels = usableChannelsInTimeOrder(raw.channels);

    ImportedActivity out;
    out.format = format;
    out.samples.reserve(points.size());
    std::optional<ChannelCursor> cursor;
    if (!channels.empty()) {
        cursor.emplace(ChannelMapper::cursor(channels));
    }
    // Channel ids are built once: every lookup compares against them.
    std::vector<Channel> mappedChannels;
    for (const MappedChannel& m : kMappedChannels) {
        mappedChannels.emplace_back(m.rawId);
    }
    for (const GeoPoint& p : points) {
        ImportedSample sample{.time = p.time, .lat = p.lat, .lon = p.lon, .ele = p.elevation};
        if (cursor) {
            const ChannelSnapshot snapshot = cursor->snapshot(p.time);
            for (std::size_t i = 0; i < kMappedChannels.size(); ++i) {
                sample.*(kMappedChannels[i].field) = snapshot.valueFor(mappedChannels[i]);
            }
        }
        out.samples.push_back(sample);
    }

    out.channels.insert(MetricChannelId::time);
    out.channels.insert(MetricChannelId::lat);
    out.channels.insert(MetricChannelId::lon);
    const auto anySample = [&](std::optional<double> ImportedSample::*field) {
        return std::any_of(out.samples.begin(), out.samples.end(),
                           [&](const ImportedSample& s) { return (s.*field).has_value(); });
    };
    if (anySample(&ImportedSample::ele)) {
        out.channels.insert(MetricChannelId::ele);
    }
    for (const MappedChannel& m : kMappedChannels) {
        if (anySample(m.field)) {
            out.channels.insert(m.id);
        }
    }
    // A channel the file carries is offered even when none of its samples lies near a point.
    for (const auto& entry : channels) {
        if (entry.samples.empty()) {
            continue;
        }
        for (const MappedChannel& m : kMappedChannels) {
            if (entry.channel.id() == m.rawId) {
                out.channels.insert(m.id);
            }
        }
    }

    if (auto sport = sportScalar(raw)) {
        out.scalars.set(MetricChannelId::sport, MetricScalar{std::move(*sport)});
        out.channels.insert(MetricChannelId::sport);
    }
    out.scalars.set(MetricChannelId::activityStart, MetricScalar{out.samples.front().time});
    out.channels.insert(MetricChannelId::activityStart);
    if (const auto totals = ascentAndDescent(out.samples)) {
        out.scalars.set(MetricChannelId::totalAscent, MetricScalar{totals->first});
        out.scalars.set(MetricChannelId::totalDescent, MetricScalar{totals->second});
        out.channels.insert(MetricChannelId::totalAscent);
        out.channels.insert(MetricChannelId::totalDescent);
    }
    for (MetricChannelId id : out.channels) {
        MetricChannelCatalog::of(id);  // every offered channel has a row
    }
    return out;
}

}  // namespace korvalt
