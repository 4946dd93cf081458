#pragma once

#include <optional>
#include <vector>

#include "base/time.h"
#include "core/geo/pixel.h"
#include "core/models/course_params.h"

namespace korvalt {

// One control of the analysed course, or the finish when `isFinish`.
struct AnalysisControl {
    Pixel pixel;
    // Leg time from the previous mark to this one.
    std::optional<Duration> split;
    double lpPercent = kDefaultStretchLp;
    bool isFinish = false;
    // The number shown for the control.
    std::optional<int> label;

    bool operator==(const AnalysisControl&) const = default;
};

// The course as analysed on the map; changed in place.
class AnalysisCourse {
  public:
    std::optional<Pixel> start;
    // Controls in course order; the finish, when present, is the last entry.
    std::vector<AnalysisControl> controls;

    // The start pixel when there is one, then the pixel of every entry of `controls`.
    std::vector<Pixel> orderedPixels() const;
    // The last entry flagged as finish, in place; nullptr when there is none.
    AnalysisControl* finish();
    const AnalysisControl* finish() const;
    // A start pixel and some finish entry.
    bool hasStartAndFinish() const;

    bool operator==(const AnalysisCourse&) const = default;
};

// Writes the labels, route stretches and leg times of `params` into `course`. Leg times come
// from the cumulative times: a missing or non-increasing time leaves that leg and every later
// one without a time.
void applyParamsToAnalysisCourse(AnalysisCourse& course, const CourseParamsState& params);

// One timed leg: its time in minutes, and the time lost against the best pace of all timed legs
// expressed as pixels of effective route at this leg's own pace (0 for the best-paced leg).
struct LegStats {
    double minutes = 0.0;
    double extraPx = 0.0;
};

struct AnalysisMetrics {
    // One per timed leg, in course order, up to the first leg without a time.
    std::vector<LegStats> legs;
    // Metres on the ground per map-image pixel, spreading the course length over the timed legs.
    double metresPerPx = 0.0;
};

// None without a start, without a finish entry, for a length not above 0, for a leg of no
// effective length, or when no leg is timed.
std::optional<AnalysisMetrics> computeAnalysisMetrics(const AnalysisCourse& course,
                                                      double distanceKm);

}  // namespace korvalt
