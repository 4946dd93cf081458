#pragma once

#include <span>
#include <vector>

#include "core/geo/pixel.h"
#include "core/models/pixel_track.h"

namespace korvalt {

// Resampling never runs past two days of track: a bogus timestamp would otherwise produce
// years of one-second points.
inline constexpr double kResampleMaxSeconds = 172800.0;

// The track at every whole second from 0 to its last time, plus the last point itself when it
// does not fall on a whole second. Points are sorted by time first; points with a non-finite
// time are dropped. Before the first point the first point's position repeats. A single point
// becomes one point at 0 s.
std::vector<PixelTrackPoint> resamplePixelTrack1s(std::span<const PixelTrackPoint> points);

// The position at `tSec`, linear between the neighbouring points and held at either end;
// (0, 0) for no points. The result always carries the asked time.
PixelTrackPoint interpolatePixelTrackAt(std::span<const PixelTrackPoint> points, double tSec);

// The drawn part of a run up to a playhead: the points up to `tSec` followed by the
// interpolated position at `tSec` (left out when it repeats the last pixel).
std::vector<Pixel> pixelTrackUntilTSec(std::span<const PixelTrackPoint> points, double tSec);

}  // namespace korvalt
