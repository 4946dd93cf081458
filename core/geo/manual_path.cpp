/*
 * Splices new points into a pixel track by time, keeping the old points outside the window.
 */
#include "core/geo/manual_path.h"

namespace korvalt {

PixelTrack stitchTrack(const PixelTrack& track, std::span<const PixelTrackPoint> newPoints,
                       PixelTrackSource source, double fromSec, double toSec) {
    PixelTrack out;
    out.source = source;
    for (const auto& p : track.points) {
        if (p.tSec < fromSec - 1e-6) {
            out.points.push_back(p);
        }
    }
    // Inserted as given, without sorting or a time check, so the caller must supply them in order
    // and within the window.
    out.points.insert(out.points.end(), newPoints.begin(), newPoints.end());
    for (const auto& p : track.points) {
        if (p.tSec > toSec + 1e-6) {
            out.points.push_back(p);
        }
    }
    return out;
}

}  // namespace korvalt
