#pragma once

#include <optional>
#include <span>
#include <vector>

#include "base/json.h"
#include "base/time.h"
#include "core/geo/gps_anchor_stamp.h"
#include "core/geo/similarity.h"
#include "core/models/landmark_anchor.h"
#include "core/models/landmark_find_attempt.h"
#include "core/models/landmark_hunt_order.h"

namespace korvalt {

// The allowed distance between a find and its landmark when the stamp reports no accuracy.
inline constexpr double kDefaultLandmarkFindToleranceM = 25.0;

// The judgement of one find.
struct LandmarkFindEvaluation {
    // The landmark aimed at.
    int tipLandmarkId = 0;
    // The landmark the stamp was judged against, and its place in the landmark list.
    int evaluatedLandmarkId = 0;
    int evaluatedIndex = 0;
    // In sequential order, the landmark aimed at was not the next one.
    bool orderViolation = false;
    bool countedAsHit = false;
    // Counted without a distance check: too few anchors to check it.
    bool acceptedWithoutCheck = false;
    // Metres between the stamp and the GPS position of the landmark's pixel.
    std::optional<double> residualM;
    std::optional<double> toleranceM;
    // How far the residual exceeds the tolerance; 0 when it does not.
    double excessM = 0.0;
    bool alreadyFound = false;
    bool noTransform = false;
};

// One row of the hunt summary.
struct LandmarkHuntSummaryRow {
    int landmarkId = 0;
    int sequence = 0;
    bool found = false;
    int attemptCount = 0;
    int missCount = 0;
    int orderViolationCount = 0;
    // Seconds from the chart's zero to the find.
    std::optional<double> foundAtSec;
    std::optional<double> hitResidualM;
    std::optional<double> bestMissExcessM;

    Json toJson() const;
};

// Enabled, planned and still pending landmarks, by sequence (list order on ties).
std::vector<LandmarkAnchor> pendingHuntLandmarks(std::span<const LandmarkAnchor> landmarks);

// Every hunt target found; false when there is no hunt target at all.
bool allHuntLandmarksFound(std::span<const LandmarkAnchor> landmarks);

// Judges a find aimed at landmarks[tipLandmarkIndex]. Throws std::out_of_range naming
// "tipLandmarkIndex" for an index outside the list and std::invalid_argument "Tip landmark is
// disabled" for a disabled landmark.
LandmarkFindEvaluation evaluateLandmarkFind(int placedAnchorCount,
                                            std::span<const LandmarkAnchor> landmarks,
                                            LandmarkHuntOrder order,
                                            const GpsAnchorStampSample& sample,
                                            int tipLandmarkIndex,
                                            const std::optional<SimilarityTransform>& transform);

// The stored form of a judged find; `accuracyM` keeps the tolerance that was used.
LandmarkFindAttempt evaluationToAttempt(Instant atUtc, const LandmarkFindEvaluation& evaluation,
                                        const GpsAnchorStampSample& sample);

// One row per hunt target (enabled and planned, found or not), by sequence.
std::vector<LandmarkHuntSummaryRow> buildLandmarkHuntSummary(
    std::span<const LandmarkFindAttempt> attempts, std::span<const LandmarkAnchor> landmarks,
    std::optional<Instant> chartZero);

}  // namespace korvalt
