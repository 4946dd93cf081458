#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "base/insertion_ordered_set.h"
#include "base/seams/clock.h"
#include "base/time.h"
#include "core/import/metric_channel_catalog.h"
#include "core/import/metric_series_bundle.h"
#include "core/models/track_point.h"

namespace korvalt {

// The activity formats the application imports; the activity reader's format of the same name
// reads them.
enum class ActivityImportFormat { gpx, fit };

template <>
struct EnumTraits<ActivityImportFormat> {
    static constexpr std::string_view typeName = "ActivityImportFormat";
    static constexpr std::array<std::string_view, 2> names{"gpx", "fit"};
};

// One track point with the sensor values nearest its time.
struct ImportedSample {
    Instant time{};  // UTC
    double lat = 0.0;
    double lon = 0.0;
    std::optional<double> ele{};
    std::optional<double> hr{};
    std::optional<double> cad{};
    std::optional<double> power{};
    std::optional<double> temp{};
    std::optional<double> speed{};
    std::optional<double> distance{};

    // The field of the channel's name; none for time and the scalar channels.
    std::optional<double> valueOf(MetricChannelId id) const;

    friend bool operator==(const ImportedSample&, const ImportedSample&) = default;
};

using MetricChannelSet = InsertionOrderedSet<MetricChannelId>;

// An activity file turned into metric channels: one sample per track point, the channels the
// file offers and the whole-activity values.
struct ImportedActivity {
    ActivityImportFormat format = ActivityImportFormat::gpx;
    std::vector<ImportedSample> samples{};
    MetricChannelSet channels{};
    MetricScalarMap scalars{};

    // Per sample its position and time, without trust level or accuracy.
    std::vector<TrackPoint> trackPoints() const;

    // The series of the chosen sample channels the activity offers (lat and lon always; time
    // never) and the chosen scalars plus every file-hint scalar. t0 is the first sample's time,
    // or the clock's time when there is no sample.
    MetricSeriesBundle toSeriesBundle(const MetricChannelSet& chosen,
                                      const Clock& clock = SystemClock()) const;

    friend bool operator==(const ImportedActivity&, const ImportedActivity&) = default;
};

}  // namespace korvalt
