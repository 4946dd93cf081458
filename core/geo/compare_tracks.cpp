/*
 * Times another competitor's run against the map, trying two sources in order. GPS fixes, measured
 * from a resolved start and converted to pixels, come first; if they leave fewer than two points,
 * control goes on to straight legs through the course pixels, timed by the splits.
 */
#include "core/geo/compare_tracks.h"

#include <limits>

#include "core/geo/gps_track_match.h"

namespace korvalt {

std::vector<PixelTrackPoint> comparePixelTrack(std::span<const Pixel> coursePixels,
                                               const CompareParticipant& participant,
                                               const std::optional<SimilarityTransform>& transform,
                                               const LocalZone& zone) {
    const auto& track = participant.trackPoints;
    if (track.size() >= 2 && participant.startClock && transform) {
        if (const auto start = bestAbsoluteStartUtc(track, *participant.startClock, zone)) {
            const double limit = participant.finishAt ? toSeconds(*participant.finishAt)
                                                      : std::numeric_limits<double>::infinity();
            std::vector<PixelTrackPoint> out;
            for (const TrackPoint& fix : track) {
                const double tSec = secondsBetween(*start, fix.t);
                // Fixes from before the start or after the finish are dropped; without a finish
                // time the limit is infinite, so the tail stays.
                if (tSec < 0 || tSec > limit) {
                    continue;
                }
                const Pixel p = transform->gpsToPixel(fix.gps());
                out.push_back({p.x, p.y, tSec});
            }
            if (out.size() >= 2) {
                return out;
            }
        }
    }

    // Start and finish add two pixels to the splits: three splits need five pixels.
    if (!participant.finishAt || coursePixels.size() != participant.splits.size() + 2) {
        return {};
    }
    std::vector<double> times{0.0};
    for (const Duration split : participant.splits) {
        times.push_back(toSeconds(split));
    }
    times.push_back(toSeconds(*participant.finishAt));
    std::vector<PixelTrackPoint> out;
    for (std::size_t i = 0; i < coursePixels.size(); ++i) {
        // Equal neighbouring times pass, but a falling one rejects the whole course.
        if (i > 0 && times[i] < times[i - 1]) {
            return {};
        }
        out.push_back({coursePixels[i].x, coursePixels[i].y, times[i]});
    }
    return out;
}

}  // namespace korvalt
