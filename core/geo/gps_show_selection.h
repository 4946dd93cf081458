#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "core/import/metric_channel_catalog.h"

namespace korvalt {

// What the Show step looks at for a GPS run: the run on the map, or one chart over time.
struct GpsShowMap {
    bool operator==(const GpsShowMap&) const = default;
};
// Cumulative GPS distance.
struct GpsShowDistance {
    bool operator==(const GpsShowDistance&) const = default;
};
// Compass deviation from map north.
struct GpsShowCompass {
    bool operator==(const GpsShowCompass&) const = default;
};
// One imported metric channel.
struct GpsShowMetric {
    MetricChannelId channel{};
    bool operator==(const GpsShowMetric&) const = default;
};
// Georeference history: anchor counts and metre values over time.
struct GpsShowGeorefTransform {
    bool operator==(const GpsShowGeorefTransform&) const = default;
};
// GPS accuracy and transform residual at the controls and the finish.
struct GpsShowGeorefKp {
    bool operator==(const GpsShowGeorefKp&) const = default;
};
// The landmark hunt.
struct GpsShowLandmarkFind {
    bool operator==(const GpsShowLandmarkFind&) const = default;
};

using GpsShowSelection = std::variant<GpsShowMap, GpsShowDistance, GpsShowCompass, GpsShowMetric,
                                      GpsShowGeorefTransform, GpsShowGeorefKp, GpsShowLandmarkFind>;

// The stored "kind" of a selection: "map", "distance", "compass", "metric", "georefTransform",
// "georefKp" or "landmarkFind".
std::string_view gpsShowSelectionKind(const GpsShowSelection& selection);

// {"kind"}, and for a metric {"kind": "metric", "channel": the channel's name}.
Json gpsShowSelectionToJson(const GpsShowSelection& selection);

// None for anything but an object, a missing or unknown kind (names are case-sensitive), and a
// metric without a known channel name. TypeError when "kind" or a metric's "channel" is present
// but not text.
std::optional<GpsShowSelection> gpsShowSelectionFromJson(const Json& json);

}  // namespace korvalt
