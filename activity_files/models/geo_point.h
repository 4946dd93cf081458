#pragma once

#include <optional>
#include <vector>

#include "activity_files/models/gpx_extension_node.h"
#include "activity_files/models/gpx_point_details.h"
#include "base/time.h"

namespace korvalt {

// One track point, waypoint or route point. Readers refuse positions outside the WGS84 range
// and non-finite numbers before they build one.
struct GeoPoint {
    double lat = 0.0;                   // degrees
    double lon = 0.0;                   // degrees
    std::optional<double> elevation{};  // metres
    Instant time{};                     // UTC
    // GPX extension elements and descriptive children; none for points from other formats.
    GpxPointDetailsBox gpxDetails{};

    // Extension elements of the point that no channel took; empty when there are none.
    const std::vector<GpxExtensionNode>& gpxExtensions() const { return gpxDetails.extensions(); }
    // Descriptive GPX child elements ("name", "sym", "hdop", ...); empty when there are none.
    const TextAttributes& gpxAttributes() const { return gpxDetails.attributes(); }

    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// Long activities hold tens of thousands of points: keep the GPX-only part out of line.
static_assert(sizeof(void*) != 8 || sizeof(GeoPoint) == 48);

}  // namespace korvalt
