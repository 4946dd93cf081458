#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/time.h"
#include "core/geo/pixel.h"
#include "core/geo/similarity.h"
#include "core/models/course_state.h"
#include "core/models/track_point.h"

namespace korvalt {

// The polyline drawn for raw GPS fixes when the run has no pixel track: the fixes projected onto
// the map, only those `isVisible` accepts, framed by the start and finish marks.
//
// Without a finish instant (a run still going) it runs from the newest fix back to the last
// pass within 15 m of the start, then the start pixel. With one it runs in time order over
// [startInstant (else the first fix), finishInstant], between the start and finish pixels.
// Empty without a start mark, or with a finish instant but no finish mark.
std::vector<Pixel> buildVisibleTrackPixels(const CourseState& courseState,
                                           std::optional<Instant> finishInstant,
                                           std::optional<Instant> startInstant,
                                           const std::function<bool(const Pixel&)>& isVisible,
                                           std::span<const TrackPoint> track,
                                           const SimilarityTransform& transform);

}  // namespace korvalt
