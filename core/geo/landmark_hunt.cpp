/*
 * Judges landmark finds in a hunt and summarises the stored attempts. evaluateLandmarkFind picks
 * the landmark a stamp counts against, then compares the stamp's distance with a tolerance.
 * evaluationToAttempt flattens that verdict into a record, and buildLandmarkHuntSummary groups
 * such records by evaluated landmark. Landmarks are only read here, so a hit does not by itself
 * mark one as found.
 */
#include "core/geo/landmark_hunt.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/geo/haversine.h"

namespace korvalt {

namespace {

// Shared by the pending list, the all-found check and the summary, so that they agree on which
// landmarks belong to the hunt.
bool isHuntTarget(const LandmarkAnchor& lm) {
    return lm.enabled && lm.planKind == LandmarkPlanKind::ownPlanned;
}

// Pending lists hold sorted copies, so a position there says nothing about the caller's list and
// the id has to be looked up. The first match wins.
int indexOfId(std::span<const LandmarkAnchor> landmarks, int id) {
    for (std::size_t i = 0; i < landmarks.size(); ++i) {
        if (landmarks[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The pending target nearest the stamp under the transform. Without a transform there is no
// way to tell which target the stamp is near, so the next one in sequence order is taken.
int nearestPendingIndexAny(std::span<const LandmarkAnchor> landmarks,
                           const std::vector<LandmarkAnchor>& pending, const GpsPoint& stampGps,
                           const std::optional<SimilarityTransform>& transform) {
    if (pending.empty()) {
        return -1;
    }
    if (transform) {
        int best = -1;
        double bestDistance = 0.0;
        for (const LandmarkAnchor& lm : pending) {
            const int index = indexOfId(landmarks, lm.id);
            if (index < 0) {
                continue;
            }
            const double d = haversineM(stampGps, transform->pixelToGps(lm.pixel));
            // A NaN distance must be passed over: stored as the first best, it would make every
            // later comparison false.
            if (!std::isnan(d) && (best < 0 || d < bestDistance)) {
                best = index;
                bestDistance = d;
            }
        }
        if (best >= 0) {
            return best;
        }
    }
    // Reached without a transform or when no distance was usable. The pending list is sorted, so
    // its front is the next target.
    return indexOfId(landmarks, pending.front().id);
}

LandmarkHuntSummaryRow summaryRowFor(std::span<const LandmarkFindAttempt> attempts,
                                     const LandmarkAnchor& landmark,
                                     std::optional<Instant> chartZero) {
    LandmarkHuntSummaryRow row;
    row.landmarkId = landmark.id;
    row.sequence = landmark.sequence;
    row.found = landmark.findStatus == LandmarkFindStatus::found;
    for (const LandmarkFindAttempt& a : attempts) {
        // Attempts are grouped by the landmark they were judged against, not the one aimed at, so
        // an out-of-order find adds to the row of the landmark that was due.
        if (a.evaluatedLandmarkId != landmark.id) {
            continue;
        }
        ++row.attemptCount;
        if (a.orderViolation) {
            ++row.orderViolationCount;
        }
        if (a.countedAsHit) {
            // The last hit decides; a hit without a residual leaves none.
            row.hitResidualM = a.residualM;
        } else {
            ++row.missCount;
            if (a.excessM > 0 && (!row.bestMissExcessM || a.excessM > *row.bestMissExcessM)) {
                row.bestMissExcessM = a.excessM;
            }
        }
    }
    if (landmark.foundAtUtc && chartZero) {
        row.foundAtSec = secondsBetween(*chartZero, *landmark.foundAtUtc);
    }
    return row;
}

}  // namespace

// Optional values are written only when present, so a reader must take a missing key as no value,
// not as 0.
Json LandmarkHuntSummaryRow::toJson() const {
    Json j = Json::object();
    j["landmarkId"] = landmarkId;
    j["sequence"] = sequence;
    j["found"] = found;
    j["attemptCount"] = attemptCount;
    j["missCount"] = missCount;
    j["orderViolationCount"] = orderViolationCount;
    if (foundAtSec) {
        j["foundAtSec"] = *foundAtSec;
    }
    if (hitResidualM) {
        j["hitResidualM"] = *hitResidualM;
    }
    if (bestMissExcessM) {
        j["bestMissExcessM"] = *bestMissExcessM;
    }
    return j;
}

std::vector<LandmarkAnchor> pendingHuntLandmarks(std::span<const LandmarkAnchor> landmarks) {
    std::vector<LandmarkAnchor> out;
    for (const LandmarkAnchor& lm : landmarks) {
        if (isHuntTarget(lm) && lm.findStatus == LandmarkFindStatus::pending) {
            out.push_back(lm);
        }
    }
    // evaluateLandmarkFind treats the front of this order as the landmark due next, so the sort
    // decides what counts as an order violation.
    std::stable_sort(out.begin(), out.end(), [](const LandmarkAnchor& a, const LandmarkAnchor& b) {
        return a.sequence < b.sequence;
    });
    return out;
}

bool allHuntLandmarksFound(std::span<const LandmarkAnchor> landmarks) {
    bool any = false;
    for (const LandmarkAnchor& lm : landmarks) {
        if (!isHuntTarget(lm)) {
            continue;
        }
        // Tells a finished hunt from a list without targets, which would also pass the loop
        // without a return.
        any = true;
        if (lm.findStatus != LandmarkFindStatus::found) {
            return false;
        }
    }
    return any;
}

// The checks run in a fixed order: bad arguments, already found, nothing pending, choice of
// landmark, too few anchors, no transform, distance. An early return leaves the later fields at
// their defaults, so residualM is set only when a distance was measured and toleranceM only once a
// landmark was chosen.
LandmarkFindEvaluation evaluateLandmarkFind(int placedAnchorCount,
                                            std::span<const LandmarkAnchor> landmarks,
                                            LandmarkHuntOrder order,
                                            const GpsAnchorStampSample& sample,
                                            int tipLandmarkIndex,
                                            const std::optional<SimilarityTransform>& transform) {
    if (tipLandmarkIndex < 0 || static_cast<std::size_t>(tipLandmarkIndex) >= landmarks.size()) {
        throw std::out_of_range("tipLandmarkIndex " + std::to_string(tipLandmarkIndex) +
                                " is outside the " + std::to_string(landmarks.size()) +
                                " landmarks");
    }
    const LandmarkAnchor& tip = landmarks[static_cast<std::size_t>(tipLandmarkIndex)];
    if (!tip.enabled) {
        throw std::invalid_argument("Tip landmark is disabled");
    }

    LandmarkFindEvaluation e;
    e.tipLandmarkId = tip.id;
    e.evaluatedLandmarkId = tip.id;
    e.evaluatedIndex = tipLandmarkIndex;
    // Comes before the order check, so aiming again at a found landmark gives neither a hit nor an
    // order violation.
    if (tip.findStatus == LandmarkFindStatus::found) {
        e.alreadyFound = true;
        return e;
    }
    const std::vector<LandmarkAnchor> pending = pendingHuntLandmarks(landmarks);
    if (pending.empty()) {
        return e;
    }
    const LandmarkAnchor& next = pending.front();

    int index = tipLandmarkIndex;
    if (order == LandmarkHuntOrder::any) {
        // The enabled part of isHuntTarget is already settled by the check on the tip above. A tip
        // that is not a pending target passes the stamp on to the nearest one that is.
        const bool tipIsPendingTarget = tip.planKind == LandmarkPlanKind::ownPlanned &&
                                        tip.findStatus == LandmarkFindStatus::pending;
        if (!tipIsPendingTarget) {
            index = nearestPendingIndexAny(landmarks, pending, sample.gps, transform);
        }
    } else if (next.id != tip.id) {
        // With sequences 1, 2 and 3 pending and the tip at 3, the stamp is judged against 1. The
        // flag then rules out a hit, however small the residual.
        index = indexOfId(landmarks, next.id);
        e.orderViolation = true;
    }
    if (index < 0) {
        index = tipLandmarkIndex;  // unreachable: every pending landmark is in the list
    }
    const LandmarkAnchor& evaluated = landmarks[static_cast<std::size_t>(index)];
    e.evaluatedLandmarkId = evaluated.id;
    e.evaluatedIndex = index;

    // The stamp's own accuracy serves as the tolerance, so a less accurate fix is allowed a larger
    // distance.
    const double tolerance = sample.accuracyM.value_or(kDefaultLandmarkFindToleranceM);
    e.toleranceM = tolerance;
    // Here order alone decides and residualM stays empty, even if a transform was passed in.
    if (placedAnchorCount < 2) {
        e.countedAsHit = !e.orderViolation;
        e.acceptedWithoutCheck = !e.orderViolation;
        return e;
    }
    if (!transform) {
        e.noTransform = true;
        return e;
    }
    const double residual = transform->gpsPixelResidualM(sample.gps, evaluated.pixel);
    e.residualM = residual;
    e.countedAsHit = !e.orderViolation && residual <= tolerance;
    const double excess = residual - tolerance;
    // With a tolerance of 25, a residual of 32 gives 7 and one of 20 gives 0. NaN is kept, since 0
    // would read as within tolerance; the hit test above is already false for it.
    e.excessM = (excess > 0 || std::isnan(excess)) ? excess : 0.0;
    return e;
}

// The alreadyFound, noTransform and acceptedWithoutCheck flags are not carried over, so the record
// alone does not tell these cases apart.
LandmarkFindAttempt evaluationToAttempt(Instant atUtc, const LandmarkFindEvaluation& evaluation,
                                        const GpsAnchorStampSample& sample) {
    LandmarkFindAttempt a;
    a.landmarkId = evaluation.tipLandmarkId;
    a.evaluatedLandmarkId = evaluation.evaluatedLandmarkId;
    a.atUtc = atUtc;
    a.stampGps = sample.gps;
    a.trust = sample.trust;
    a.accuracyM = evaluation.toleranceM;
    a.residualM = evaluation.residualM;
    a.excessM = evaluation.excessM;
    a.countedAsHit = evaluation.countedAsHit;
    a.orderViolation = evaluation.orderViolation;
    return a;
}

std::vector<LandmarkHuntSummaryRow> buildLandmarkHuntSummary(
    std::span<const LandmarkFindAttempt> attempts, std::span<const LandmarkAnchor> landmarks,
    std::optional<Instant> chartZero) {
    // Pointers into the caller's span spare copying the anchors; they are not kept, as the rows
    // hold values only.
    std::vector<const LandmarkAnchor*> targets;
    for (const LandmarkAnchor& lm : landmarks) {
        if (isHuntTarget(lm)) {
            targets.push_back(&lm);
        }
    }
    std::stable_sort(
        targets.begin(), targets.end(),
        [](const LandmarkAnchor* a, const LandmarkAnchor* b) { return a->sequence < b->sequence; });
    std::vector<LandmarkHuntSummaryRow> rows;
    for (const LandmarkAnchor* lm : targets) {
        // A target without attempts still gets its row, with zero counts.
        rows.push_back(summaryRowFor(attempts, *lm, chartZero));
    }
    return rows;
}

}  // namespace korvalt
