#pragma once

#include <vector>

#include "core/models/pixel_track_source.h"

namespace korvalt {

// One point of a run on the map: image pixels and seconds from the start of the run.
struct PixelTrackPoint {
    double x = 0.0;
    double y = 0.0;
    double tSec = 0.0;

    bool operator==(const PixelTrackPoint&) const = default;
};

// A timed run drawn on the map; points in time order, the first normally at 0 s.
struct PixelTrack {
    PixelTrackSource source = PixelTrackSource::gps;
    std::vector<PixelTrackPoint> points;
};

}  // namespace korvalt
