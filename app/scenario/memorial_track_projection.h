#pragma once

#include <cstddef>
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
    // The waypoint's place in its track. A track may pass one place twice, and then two of its
    // waypoints share an id: a bind belongs to one waypoint by this place, not by the id.
    std::size_t waypointIndex = 0;

    bool operator==(const WaypointBind&) const = default;
};

// Lays GPS points onto a map that has no georeference, through two binds: shift, rotation and
// uniform scale, never a mirror, so both bound waypoints land on their pixels and the track keeps
// its handedness. The binds are the first one and the first later one that fixes a projection
// with it: at least 0.001 m apart on the ground and 1e-6 px apart on the map. A track that passes
// one place twice has two waypoints there, and binding both must not leave the track unplaced
// for good. None with no points or without such a pair.
std::optional<std::vector<Pixel>> projectTrackWithBinds(const std::vector<WaypointBind>& binds,
                                                        const std::vector<GpsPoint>& points);

}  // namespace korvalt
