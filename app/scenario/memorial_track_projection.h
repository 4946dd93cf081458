#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/geo/gps_point.h"
#include "core/geo/pixel.h"

namespace korvalt {

// A waypoint of a memorial track bound to a point of the map.
struct WaypointBind {
    std::string waypointId;
    GpsPoint gps;
    Pixel pixel;

    bool operator==(const WaypointBind&) const = default;
};

// Lays GPS points onto a map that has no georeference, through the first two binds: shift,
// rotation and uniform scale, never a mirror, so both bound waypoints land on their pixels and the
// track keeps its handedness. None with fewer than 2 binds, no points, binds less than 0.001 m
// apart on the ground or less than 1e-6 px apart on the map.
std::optional<std::vector<Pixel>> projectTrackWithBinds(const std::vector<WaypointBind>& binds,
                                                        const std::vector<GpsPoint>& points);

}  // namespace korvalt
