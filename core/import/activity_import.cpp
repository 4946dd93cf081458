#include "core/import/activity_import.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "activity_files/api/activity_files_facade.h"
#include "activity_files/channel_mapper.h"
#include "activity_files/parse/text_decoding.h"
#include "base/memory_reuse.h"
#include "base/text.h"
#include "core/kvt/kvt_session_limits.h"

namespace korvalt {

namespace {

// A column of `n` zeros, its pages mapped in one request before they are filled.
template <typename T>
std::vector<T> zeroColumn(std::size_t n) {
    std::vector<T> column;
    column.reserve(n);
    prepareForWriting(column.data(), n * sizeof(T));
    column.resize(n);
    return column;
}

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
    ImportedSampleField field;
};
const std::array<MappedChannel, 6> kMappedChannels{{
    {"heart_rate", MetricChannelId::hr, ImportedSampleField::hr},
    {"cadence", MetricChannelId::cad, ImportedSampleField::cad},
    {"power", MetricChannelId::power, ImportedSampleField::power},
    {"temperature", MetricChannelId::temp, ImportedSampleField::temp},
    {"speed", MetricChannelId::speed, ImportedSampleField::speed},
    {"distance", MetricChannelId::distance, ImportedSampleField::distance},
}};

template <class T>
bool usableAndInTimeOrder(const std::vector<T>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (hasPlaceholderTime(items[i].time) || (i > 0 && items[i].time < items[i - 1].time)) {
            return false;
        }
    }
    return true;
}

// The points with a real time, in time order. Nearly every file already has them so: then they
// are read where the reader left them, and only other files pay for a sorted list of pointers.
class PointsInTimeOrder {
  public:
    explicit PointsInTimeOrder(const std::vector<GeoPoint>& points) : points_(points) {
        if (usableAndInTimeOrder(points)) {
            return;
        }
        sorted_.emplace();
        sorted_->reserve(points.size());
        for (const GeoPoint& p : points) {
            if (!hasPlaceholderTime(p.time)) {
                sorted_->push_back(&p);
            }
        }
        std::stable_sort(sorted_->begin(), sorted_->end(),
                         [](const GeoPoint* a, const GeoPoint* b) { return a->time < b->time; });
    }
    std::size_t size() const { return sorted_ ? sorted_->size() : points_.size(); }
    const GeoPoint& operator[](std::size_t i) const {
        return sorted_ ? *(*sorted_)[i] : points_[i];
    }

  private:
    const std::vector<GeoPoint>& points_;
    std::optional<std::vector<const GeoPoint*>> sorted_;
};

// The samples of each raw channel with a real time, in time order: the reader's own list when it
// already is so, else a cleaned copy kept here.
class ChannelsInTimeOrder {
  public:
    explicit ChannelsInTimeOrder(const ChannelMap& channels) {
        cleaned_.reserve(channels.size());  // no reallocation: lists_ points into it
        for (const auto& entry : channels) {
            if (usableAndInTimeOrder(entry.samples)) {
                lists_.push_back({&entry.channel, &entry.samples});
                continue;
            }
            std::vector<Sample>& samples = cleaned_.emplace_back();
            samples.reserve(entry.samples.size());
            for (const Sample& s : entry.samples) {
                if (!hasPlaceholderTime(s.time)) {
                    samples.push_back(s);
                }
            }
            std::stable_sort(samples.begin(), samples.end(),
                             [](const Sample& a, const Sample& b) { return a.time < b.time; });
            lists_.push_back({&entry.channel, &samples});
        }
    }
    const std::vector<ChannelCursor::SeriesSource>& lists() const { return lists_; }

  private:
    std::vector<std::vector<Sample>> cleaned_;
    std::vector<ChannelCursor::SeriesSource> lists_;
};

// Gain adds every rise between consecutive present elevations, loss every drop; no smoothing.
std::optional<std::pair<double, double>> ascentAndDescent(const ImportedSampleList& samples) {
    std::optional<double> previous;
    double gain = 0.0;
    double loss = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::optional<double> ele = samples.value(ImportedSampleField::ele, i);
        if (!ele) {
            continue;
        }
        if (previous) {
            const double diff = *ele - *previous;
            if (diff > 0) {
                gain += diff;
            } else {
                loss -= diff;
            }
        }
        previous = ele;
    }
    if (!previous) {
        return std::nullopt;
    }
    return std::pair{gain, loss};
}

void markMissing(std::vector<std::uint64_t>& bits, std::size_t i, std::size_t size) {
    if (bits.empty()) {
        bits.assign((size + 63) / 64, 0);
    }
    bits[i / 64] |= std::uint64_t{1} << (i % 64);
}

std::optional<std::string> sportScalar(Sport sport, const std::optional<std::string>& trackType) {
    if (sport != Sport::unknown) {
        return std::string(enumName(sport));
    }
    if (trackType) {
        std::string type(trimBlanks(*trackType));
        if (!type.empty()) {
            return type;
        }
    }
    return std::nullopt;
}

// A file whose points all lack a time cannot make a track; the message says what is missing.
[[noreturn]] void throwNoTimedPoints(std::size_t points) {
    throw ActivityImportException("Activity has no timed track points: none of its " +
                                  std::to_string(points) + " track points has a readable time");
}

// A session holds no longer track than KvtSessionLimits allows, so neither does an import: the
// activity would make a session that no package can carry.
void refuseOverLong(std::size_t points) {
    if (points > KvtSessionLimits::kMaxTrackPoints) {
        throw ActivityImportException(
            "Activity has " + std::to_string(points) + " track points, more than the " +
            std::to_string(KvtSessionLimits::kMaxTrackPoints) + " a session holds");
    }
}

// The activity from its sample columns: the channels it offers (those with any value, and
// `alsoOffered`) and its scalars.
ImportedActivity finishImport(ActivityImportFormat format, ImportedSampleList samples,
                              const std::vector<MetricChannelId>& alsoOffered,
                              std::optional<std::string> sport) {
    ImportedActivity out;
    out.format = format;
    out.samples = std::move(samples);

    out.channels.insert(MetricChannelId::time);
    out.channels.insert(MetricChannelId::lat);
    out.channels.insert(MetricChannelId::lon);
    if (out.samples.hasAny(ImportedSampleField::ele)) {
        out.channels.insert(MetricChannelId::ele);
    }
    for (const MappedChannel& m : kMappedChannels) {
        if (out.samples.hasAny(m.field)) {
            out.channels.insert(m.id);
        }
    }
    for (MetricChannelId id : alsoOffered) {
        out.channels.insert(id);
    }

    if (sport) {
        out.scalars.set(MetricChannelId::sport, MetricScalar{std::move(*sport)});
        out.channels.insert(MetricChannelId::sport);
    }
    out.scalars.set(MetricChannelId::activityStart, MetricScalar{out.samples.times().front()});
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

// The channels the import reads from a GPX file, in the order of kMappedChannels.
const std::vector<Channel>& askedGpxChannels() {
    static const std::vector<Channel> kAsked = [] {
        std::vector<Channel> channels;
        for (const MappedChannel& m : kMappedChannels) {
            channels.emplace_back(m.rawId);
        }
        return channels;
    }();
    return kAsked;
}

// The import of GPX bytes from the first track's timed points, read by column in one pass;
// none when the columns cannot say what the whole activity would (the caller then reads it
// whole).
std::optional<ImportedActivity> importGpxColumns(std::span<const std::uint8_t> bytes,
                                                 std::string* owned) {
    GpxTimedTrack track = ActivityFiles::loadGpxTimedTrack(bytes, askedGpxChannels());
    if (!track.errors.empty()) {
        throw ActivityImportException("Failed to parse GPX", std::move(track.errors));
    }
    if (track.needsFullRead) {
        return std::nullopt;
    }
    if (owned != nullptr) {
        std::string().swap(*owned);  // nothing more is read from the file
    }
    if (track.pointCount == 0) {
        throw ActivityImportException("Activity has no track points");
    }
    if (track.times.empty()) {
        throwNoTimedPoints(track.pointCount);
    }
    refuseOverLong(track.times.size());
    std::array<ImportedSampleList::Column, kImportedSampleFieldCount> columns;
    auto& ele = columns[static_cast<std::size_t>(ImportedSampleField::ele)];
    ele.values = std::move(track.elevations.values);
    ele.missing = std::move(track.elevations.missing);
    for (std::size_t c = 0; c < kMappedChannels.size(); ++c) {
        GpxTimedTrack::Column& own = track.channels[c];
        if (own.values.empty()) {
            continue;
        }
        // A point without a sample of its own reads its neighbours' as the cursor would.
        fillFromNearestSamples(track.times, own.values, own.missing);
        auto& column = columns[static_cast<std::size_t>(kMappedChannels[c].field)];
        column.values = std::move(own.values);
        column.missing = std::move(own.missing);
    }
    return finishImport(ActivityImportFormat::gpx,
                        ImportedSampleList(std::move(track.times), std::move(track.lats),
                                           std::move(track.lons), std::move(columns)),
                        {}, sportScalar(track.sport, track.trackType));
}

// The import of FIT bytes from the records that carry a position, read by column in one pass;
// none when the columns cannot say what the whole activity would (the caller then reads it
// whole, which also gives a damaged file its messages).
std::optional<ImportedActivity> importFitColumns(std::span<const std::uint8_t> bytes,
                                                 std::string* owned) {
    FitRecordColumns read = ActivityFiles::loadFitRecordColumns(bytes);
    if (read.needsFullRead) {
        return std::nullopt;
    }
    if (owned != nullptr) {
        std::string().swap(*owned);  // nothing more is read from the file
    }
    refuseOverLong(read.times.size());
    // The reader's channel order is that of kMappedChannels.
    static_assert(FitRecordColumns::kChannelCount == kMappedChannels.size());
    std::array<ImportedSampleList::Column, kImportedSampleFieldCount> columns;
    auto& ele = columns[static_cast<std::size_t>(ImportedSampleField::ele)];
    ele.values = std::move(read.elevations.values);
    ele.missing = std::move(read.elevations.missing);
    for (std::size_t c = 0; c < kMappedChannels.size(); ++c) {
        FitRecordColumns::Column& own = read.channels[c];
        if (own.values.empty()) {
            continue;
        }
        // A point without a sample of its own reads its neighbours' as the cursor would.
        fillFromNearestSamples(read.times, own.values, own.missing);
        auto& column = columns[static_cast<std::size_t>(kMappedChannels[c].field)];
        column.values = std::move(own.values);
        column.missing = std::move(own.missing);
    }
    return finishImport(ActivityImportFormat::fit,
                        ImportedSampleList(std::move(read.times), std::move(read.lats),
                                           std::move(read.lons), std::move(columns)),
                        {}, sportScalar(read.sport, std::nullopt));
}

ImportedActivity importLoaded(const ActivityLoadResult& result, ActivityImportFormat format);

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
    std::string head =
        toLowerAscii(std::string_view(reinterpret_cast<const char*>(window.data()), window.size()));
    // A file in UTF-16 or UTF-32 is searched as the text the loader will read, decoded by its
    // byte order mark. The window may end inside a character: a cut surrogate pair is dropped.
    if (const auto encoding = detectByteOrderMark(window)) {
        const std::size_t unit = encoding == MarkedEncoding::utf16LittleEndian ||
                                         encoding == MarkedEncoding::utf16BigEndian
                                     ? 2
                                     : 4;
        for (std::size_t cut = 0; cut <= 2 * unit && cut < window.size(); cut += unit) {
            try {
                head = toLowerAscii(decodeMarkedText(window.first(window.size() - cut), *encoding));
                break;
            } catch (const FormatError&) {
                head.clear();  // a lone surrogate: try without the last unit
            }
        }
    }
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
    if (format == ActivityImportFormat::gpx) {
        if (auto imported = importGpxColumns(bytes, nullptr)) {
            return std::move(*imported);
        }
    } else if (auto imported = importFitColumns(bytes, nullptr)) {
        return std::move(*imported);
    }
    return importLoaded(ActivityFiles::load(bytes, activityFileFormatOf(*format)), *format);
}

ImportedActivity importGpxOrFit(std::string&& bytes, std::optional<ActivityImportFormat> format) {
    std::string owned = std::move(bytes);
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(owned.data()),
                                             owned.size());
    if (!format) {
        format = detectActivityImportFormat(view);
    }
    if (!format) {
        throw ActivityImportException(
            "Cannot detect GPX or FIT (need .FIT signature or <gpx> root)");
    }
    if (format == ActivityImportFormat::gpx) {
        if (auto imported = importGpxColumns(view, &owned)) {
            return std::move(*imported);
        }
    } else if (auto imported = importFitColumns(view, &owned)) {
        return std::move(*imported);
    }
    return importLoaded(ActivityFiles::load(std::move(owned), activityFileFormatOf(*format)),
                        *format);
}

namespace {

ImportedActivity importLoaded(const ActivityLoadResult& result, ActivityImportFormat format) {
    std::vector<std::string> errors;
    for (const ParseDiagnostic& d : result.diagnostics) {
        if (d.severity == ParseSeverity::error) {
            errors.push_back(d.message);
        }
    }
    if (!errors.empty()) {
        throw ActivityImportException("Failed to parse " + toUpperAscii(enumName(format)),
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

}  // namespace

ImportedActivity importedActivityFromRaw(const RawActivity& raw, ActivityImportFormat format) {
    const PointsInTimeOrder points(raw.points);
    const std::size_t n = points.size();
    if (n == 0) {
        if (!raw.points.empty()) {
            throwNoTimedPoints(raw.points.size());
        }
        throw ActivityImportException("Activity has no track points");
    }
    refuseOverLong(n);
    const ChannelsInTimeOrder channels(raw.channels);

    // The mapped channels the file has, each read through the cursor.
    std::vector<ChannelCursor::SeriesSource> sources;
    std::vector<const MappedChannel*> sourceChannels;
    for (const MappedChannel& m : kMappedChannels) {
        for (const ChannelCursor::SeriesSource& list : channels.lists()) {
            if (list.channel->id() == m.rawId && !list.samples->empty()) {
                sources.push_back(list);
                sourceChannels.push_back(&m);
                break;
            }
        }
    }
    ChannelCursor cursor(sources);

    // Every series is allocated once at its full length and filled in place.
    std::vector<Instant> times = zeroColumn<Instant>(n);
    std::vector<double> lats = zeroColumn<double>(n);
    std::vector<double> lons = zeroColumn<double>(n);
    std::array<ImportedSampleList::Column, kImportedSampleFieldCount> columns;
    auto& ele = columns[static_cast<std::size_t>(ImportedSampleField::ele)];
    ele.values = zeroColumn<double>(n);
    for (const MappedChannel* m : sourceChannels) {
        columns[static_cast<std::size_t>(m->field)].values = zeroColumn<double>(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const GeoPoint& p = points[i];
        times[i] = p.time;
        lats[i] = p.lat;
        lons[i] = p.lon;
        if (p.elevation) {
            ele.values[i] = *p.elevation;
        } else {
            markMissing(ele.missing, i, n);
        }
        for (std::size_t k = 0; k < sources.size(); ++k) {
            auto& column = columns[static_cast<std::size_t>(sourceChannels[k]->field)];
            if (const auto value = cursor.valueAt(k, p.time)) {
                column.values[i] = *value;
            } else {
                markMissing(column.missing, i, n);
            }
        }
    }

    // A channel the file carries is offered even when none of its samples lies near a point.
    std::vector<MetricChannelId> offered;
    for (const ChannelCursor::SeriesSource& list : channels.lists()) {
        if (list.samples->empty()) {
            continue;
        }
        for (const MappedChannel& m : kMappedChannels) {
            if (list.channel->id() == m.rawId) {
                offered.push_back(m.id);
            }
        }
    }
    return finishImport(
        format,
        ImportedSampleList(std::move(times), std::move(lats), std::move(lons), std::move(columns)),
        offered, sportScalar(raw.sport, raw.gpxTrackType));
}

}  // namespace korvalt
