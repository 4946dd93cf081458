#pragma once

#include <optional>
#include <span>

#include "base/time.h"
#include "core/geo/gps_point.h"
#include "core/models/gps_trust_level.h"
#include "core/models/track_point.h"

namespace korvalt {

// The GPS sample an anchor is stamped with.
struct GpsAnchorStampSample {
    GpsPoint gps;
    GpsTrustLevel trust = GpsTrustLevel::weak;
    std::optional<double> accuracyM;
    // Taken from the recorded track rather than from a live position.
    bool fromTrack = false;
    // Whole seconds from the fix to the stamp; negative when the fix came after it.
    int ageSec = 0;
};

// The sample for a stamp at `atUtc` from the recorded fix nearest in time; a fix without a
// trust level counts as weak. None for an empty track.
std::optional<GpsAnchorStampSample> resolveGpsAnchorStamp(Instant atUtc,
                                                          std::span<const TrackPoint> track);

}  // namespace korvalt
