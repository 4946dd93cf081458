#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/seams/clock.h"
#include "base/time.h"
#include "core/geo/pixel.h"
#include "core/models/analysis_models.h"
#include "core/models/landmark_anchor.h"

namespace korvalt {

// One point of a course or of the landmarks, as recall compares them.
struct MemoryRecallPoint {
    // "start", "control", "finish" or "landmark".
    std::string kind;
    Pixel pixel;
    // The control's shown number (its label, else its running number) or the landmark's sequence.
    std::optional<int> n;
    // A control's place among the course's non-finish controls, from 1. Controls are matched by
    // place: labels become control codes after an import, which the user never redraws.
    std::optional<int> place;

    // {"kind", "x", "y", "n" when present}.
    Json toJson() const;
};

struct MemoryRecallMatchResult {
    std::vector<MemoryRecallPoint> references;
    std::vector<MemoryRecallPoint> facts;
    // Reference points missed or placed too far away.
    std::vector<MemoryRecallPoint> incorrect;
    // Drawn points that matched nothing.
    std::vector<MemoryRecallPoint> extras;
};

// The start, then each control in course order: the finish as "finish", others as "control".
std::vector<MemoryRecallPoint> memoryRecallPointsFromCourse(const AnalysisCourse& course);
// Each enabled, planned landmark as "landmark" numbered by its sequence, in list order.
std::vector<MemoryRecallPoint> memoryRecallPointsFromLandmarks(
    std::span<const LandmarkAnchor> landmarks);

// A copy the session owns, so later edits of the field screen's course leave the reference alone.
AnalysisCourse copyAnalysisCourse(const AnalysisCourse& course);

// Controls, start and finish pair with the first free drawn point of the same kind and place;
// landmarks with the nearest free drawn landmark. A paired point farther than `radiusPx` (the
// boundary counts as near) leaves its reference incorrect; every drawn point serves once.
MemoryRecallMatchResult matchMemoryRecall(const std::vector<MemoryRecallPoint>& facts,
                                          const std::vector<MemoryRecallPoint>& references,
                                          double radiusPx);

// Cube CP09: the user redraws the course and the planned landmarks from memory, may peek at the
// real ones (each peek counted), and the time spent drawing is measured on the monotonic clock.
class MemoryRecallSession {
  public:
    // The clock must outlive the session.
    MemoryRecallSession(const Clock& clock, const AnalysisCourse& referenceCourse,
                        std::vector<LandmarkAnchor> referenceLandmarks, double radiusPx);

    const AnalysisCourse& referenceCourse() const { return referenceCourse_; }
    const std::vector<LandmarkAnchor>& referenceLandmarks() const { return referenceLandmarks_; }
    double radiusPx() const { return radiusPx_; }
    const AnalysisCourse& drawnCourse() const { return drawnCourse_; }
    const std::vector<LandmarkAnchor>& drawnLandmarks() const { return drawnLandmarks_; }
    bool peeking() const { return peeking_; }
    int peekCount() const { return peekCount_; }

    std::vector<MemoryRecallPoint> referencePoints() const;
    std::vector<MemoryRecallPoint> factPoints() const;
    int refKpCount() const;
    int draftKpCount() const;

    bool canPlaceStart() const;
    bool canPlaceControl() const;
    bool canPlaceFinish() const;
    bool canPlaceLandmark() const;

    // Each places the point when its query above allows it and reports whether it did. A control
    // is numbered by how many are drawn; a landmark gets the next id and sequence, which
    // placeLandmark returns.
    bool placeStart(const Pixel& pixel);
    bool placeControl(const Pixel& pixel);
    bool placeFinish(const Pixel& pixel);
    std::optional<int> placeLandmark(const Pixel& pixel);

    int allocLandmarkId() { return nextLandmarkId_++; }
    // Going into peeking counts a peek and pauses the drawing time; leaving it restarts it.
    void setPeeking(bool value);
    // Starts the drawing stopwatch unless peeking or already running.
    void startContinueTiming();
    Duration totalContinueTime() const;

    // {"peekCount", "continueTimeMs", "radiusPx", "referenceCount", "factCount",
    // "incorrectCount", "extraDiscardedCount", "referencePixels", "factPixels",
    // "incorrectPixels"}.
    Json sessionPayload(const MemoryRecallMatchResult& match) const;

  private:
    const Clock* clock_;
    AnalysisCourse referenceCourse_;
    std::vector<LandmarkAnchor> referenceLandmarks_;
    double radiusPx_;
    AnalysisCourse drawnCourse_;
    std::vector<LandmarkAnchor> drawnLandmarks_;
    bool peeking_ = false;
    int peekCount_ = 0;
    Duration continueTime_{0};
    // Monotonic start of the running stopwatch.
    std::optional<Duration> stopwatchStart_;
    int nextLandmarkId_ = 1;
};

}  // namespace korvalt
