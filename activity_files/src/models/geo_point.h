#pragma once

#include <optional>
#include <vector>

#include "base/time.h"
#include "models/gpx_extension_node.h"

namespace korvalt {

// One track point, waypoint or route point. Readers refuse positions outside the WGS84 range
// and non-finite numbers before they build one.
struct GeoPoint {
    double lat = 0.0;                   // degrees
    double lon = 0.0;                   // degrees
    std::optional<double> elevation{};  // metres
    Instant time{};                     // UTC
    // Extension elements of the point that no channel took; empty when there are none.
    std::vector<GpxExtensionNode> gpxExtensions{};
    // Descriptive GPX child elements ("name", "sym", "hdop", ...); empty when there are none.
    TextAttributes gpxAttributes{};

    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

}  // namespace korvalt
