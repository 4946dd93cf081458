#pragma once

#include <span>
#include <vector>

#include "base/time.h"
#include "geo/show_chart_records.h"
#include "models/landmark_find_attempt.h"

namespace korvalt {

// The running count of counted finds, one sample per attempt, in seconds from `chartZero`.
std::vector<ShowChartSample> buildLandmarkFindStepSeries(
    std::span<const LandmarkFindAttempt> attempts, Instant chartZero);

// Three series over the attempts: "lmAccuracyM" (the tolerance used), "lmResidualM" and
// "lmExcessM" (only misses beyond the tolerance). Empty without attempts.
std::vector<ShowStepSeries> buildLandmarkFindMeterScatterSeries(
    std::span<const LandmarkFindAttempt> attempts, Instant chartZero);

}  // namespace korvalt
