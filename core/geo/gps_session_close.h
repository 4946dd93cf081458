#pragma once

#include <optional>
#include <span>

#include "base/time.h"
#include "core/models/analysis_models.h"
#include "core/models/course_params.h"
#include "core/models/course_state.h"
#include "core/models/track_point.h"

namespace korvalt {

// What closing a GPS session saved before its finish did.
struct GpsDesktopCloseResult {
    bool closed = false;
    // Control slots removed because their time was missing, not positive or after the finish.
    int removedControls = 0;
    // A start or finish mark was created or took its GPS position from the track.
    bool startFinishChanged = false;
    std::optional<Duration> finishAt;
    // Length of the recorded track, when positive.
    std::optional<double> distanceKm;

    // The session could not be closed; nothing was changed.
    static const GpsDesktopCloseResult notClosed;
};

// A GPS session is finished when its start and finish serve as GPS anchors and it has a finish
// time of at least 1 us; then it is complete exactly when its track was frozen.
bool isGpsSessionLogicallyComplete(std::optional<Duration> finishAt, bool trackFrozen,
                                   bool hasGpsAnchors);

// Closes a session recorded without a finish from its track: the finish time becomes the last
// fix's time from `t0` (the first fix's when none), controls from the first one not reached in
// time on are dropped, missing or position-less start and finish marks are taken from the first
// and last fixes, and the course length becomes the track's. Changes `course`, `courseState`
// and `params` in place. A track of fewer than two fixes changes nothing.
GpsDesktopCloseResult closeUnfinishedGpsSession(AnalysisCourse& course, CourseState& courseState,
                                                CourseParamsState& params,
                                                std::optional<Instant> t0,
                                                std::span<const TrackPoint> track,
                                                double stretchLp);

}  // namespace korvalt
