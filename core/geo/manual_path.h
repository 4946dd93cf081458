#pragma once

#include <span>

#include "core/models/pixel_track.h"

namespace korvalt {

// `track` with the part timed within [fromSec, toSec] (widened by 1e-6 s) replaced by
// `newPoints`: the points before it, the new points, then the points after it, stamped with
// `source`.
PixelTrack stitchTrack(const PixelTrack& track, std::span<const PixelTrackPoint> newPoints,
                       PixelTrackSource source, double fromSec, double toSec);

}  // namespace korvalt
