/*
 * Builds an anchor's stamp from the track fix nearest in time, carrying over its position, trust
 * and accuracy and working out its age.
 */
#include "core/geo/gps_anchor_stamp.h"

#include <algorithm>
#include <limits>

#include "core/geo/track_lookup.h"

namespace korvalt {

std::optional<GpsAnchorStampSample> resolveGpsAnchorStamp(Instant atUtc,
                                                          std::span<const TrackPoint> track) {
    const auto fix = nearestTrackPoint(track, atUtc);
    if (!fix) {
        return std::nullopt;
    }
    // The cast cuts toward zero, so a fix 1.9 s after the stamp gives -1.
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(atUtc - fix->t).count();
    constexpr std::int64_t lo = std::numeric_limits<int>::min();
    constexpr std::int64_t hi = std::numeric_limits<int>::max();
    GpsAnchorStampSample sample;
    sample.gps = fix->gps();
    sample.trust = fix->trustLevel.value_or(GpsTrustLevel::weak);
    sample.accuracyM = fix->accuracyM;
    sample.fromTrack = true;
    // Clamped while still 64 bits wide, so a huge gap stops at the int limit instead of wrapping.
    sample.ageSec = static_cast<int>(std::clamp<std::int64_t>(age, lo, hi));
    return sample;
}

}  // namespace korvalt
