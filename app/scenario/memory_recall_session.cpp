#include "app/scenario/memory_recall_session.h"

#include <algorithm>
#include <limits>

namespace korvalt {

namespace {

double squaredDistance(const Pixel& a, const Pixel& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

int nonFinishCount(const AnalysisCourse& course) {
    return static_cast<int>(std::count_if(course.controls.begin(), course.controls.end(),
                                          [](const AnalysisControl& c) { return !c.isFinish; }));
}

bool hasFinish(const AnalysisCourse& course) {
    return std::any_of(course.controls.begin(), course.controls.end(),
                       [](const AnalysisControl& c) { return c.isFinish; });
}

Json pointsJson(const std::vector<MemoryRecallPoint>& points) {
    Json out = Json::array();
    for (const auto& p : points) {
        out.push_back(p.toJson());
    }
    return out;
}

}  // namespace

Json MemoryRecallPoint::toJson() const {
    Json out = Json::object();
    out["kind"] = kind;
    out["x"] = pixel.x;
    out["y"] = pixel.y;
    if (n) {
        out["n"] = *n;
    }
    return out;
}

std::vector<MemoryRecallPoint> memoryRecallPointsFromCourse(const AnalysisCourse& course) {
    std::vector<MemoryRecallPoint> points;
    if (course.start) {
        points.push_back({"start", *course.start, std::nullopt, std::nullopt});
    }
    int place = 0;
    for (const auto& control : course.controls) {
        if (control.isFinish) {
            points.push_back({"finish", control.pixel, std::nullopt, std::nullopt});
            continue;
        }
        ++place;
        points.push_back({"control", control.pixel, control.label.value_or(place), place});
    }
    return points;
}

std::vector<MemoryRecallPoint> memoryRecallPointsFromLandmarks(
    std::span<const LandmarkAnchor> landmarks) {
    std::vector<MemoryRecallPoint> points;
    for (const auto& landmark : landmarks) {
        if (landmark.enabled && landmark.planKind == LandmarkPlanKind::ownPlanned) {
            points.push_back({"landmark", landmark.pixel, landmark.sequence, std::nullopt});
        }
    }
    return points;
}

AnalysisCourse copyAnalysisCourse(const AnalysisCourse& course) {
    // Every member is a value, so the copy shares nothing with the original.
    return course;
}

MemoryRecallMatchResult matchMemoryRecall(const std::vector<MemoryRecallPoint>& facts,
                                          const std::vector<MemoryRecallPoint>& references,
                                          double radiusPx) {
    MemoryRecallMatchResult result{references, facts, {}, {}};
    std::vector<bool> taken(facts.size(), false);
    const double r2 = radiusPx * radiusPx;
    for (const auto& ref : references) {
        std::optional<std::size_t> pick;
        if (ref.kind == "landmark") {
            double best = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < facts.size(); ++i) {
                if (taken[i] || facts[i].kind != "landmark") {
                    continue;
                }
                const double d2 = squaredDistance(facts[i].pixel, ref.pixel);
                if (!pick || d2 < best) {
                    pick = i;
                    best = d2;
                }
            }
        } else {
            for (std::size_t i = 0; i < facts.size(); ++i) {
                if (!taken[i] && facts[i].kind == ref.kind &&
                    (!ref.place || facts[i].place == ref.place)) {
                    pick = i;
                    break;
                }
            }
        }
        if (!pick) {
            result.incorrect.push_back(ref);
            continue;
        }
        taken[*pick] = true;
        if (!(squaredDistance(facts[*pick].pixel, ref.pixel) <= r2)) {
            result.incorrect.push_back(ref);
        }
    }
    for (std::size_t i = 0; i < facts.size(); ++i) {
        if (!taken[i]) {
            result.extras.push_back(facts[i]);
        }
    }
    return result;
}

MemoryRecallSession::MemoryRecallSession(const Clock& clock, const AnalysisCourse& referenceCourse,
                                         std::vector<LandmarkAnchor> referenceLandmarks,
                                         double radiusPx)
    : clock_(&clock),
      referenceCourse_(copyAnalysisCourse(referenceCourse)),
      referenceLandmarks_(std::move(referenceLandmarks)),
      radiusPx_(radiusPx) {}

std::vector<MemoryRecallPoint> MemoryRecallSession::referencePoints() const {
    auto points = memoryRecallPointsFromCourse(referenceCourse_);
    auto landmarks = memoryRecallPointsFromLandmarks(referenceLandmarks_);
    points.insert(points.end(), landmarks.begin(), landmarks.end());
    return points;
}

std::vector<MemoryRecallPoint> MemoryRecallSession::factPoints() const {
    auto points = memoryRecallPointsFromCourse(drawnCourse_);
    auto landmarks = memoryRecallPointsFromLandmarks(drawnLandmarks_);
    points.insert(points.end(), landmarks.begin(), landmarks.end());
    return points;
}

int MemoryRecallSession::refKpCount() const {
    return nonFinishCount(referenceCourse_);
}

int MemoryRecallSession::draftKpCount() const {
    return nonFinishCount(drawnCourse_);
}

bool MemoryRecallSession::canPlaceStart() const {
    return referenceCourse_.start && !drawnCourse_.start && !peeking_;
}

bool MemoryRecallSession::canPlaceControl() const {
    return referenceCourse_.start && !peeking_ && drawnCourse_.start &&
           draftKpCount() < refKpCount() && !hasFinish(drawnCourse_);
}

bool MemoryRecallSession::canPlaceFinish() const {
    return referenceCourse_.start && !peeking_ && drawnCourse_.start &&
           draftKpCount() >= refKpCount() && !hasFinish(drawnCourse_);
}

bool MemoryRecallSession::canPlaceLandmark() const {
    return !referenceLandmarks_.empty() && !peeking_ &&
           drawnLandmarks_.size() < referenceLandmarks_.size();
}

bool MemoryRecallSession::placeStart(const Pixel& pixel) {
    if (!canPlaceStart()) {
        return false;
    }
    drawnCourse_.start = pixel;
    return true;
}

bool MemoryRecallSession::placeControl(const Pixel& pixel) {
    if (!canPlaceControl()) {
        return false;
    }
    AnalysisControl control;
    control.pixel = pixel;
    control.lpPercent = 0.0;
    control.label = draftKpCount() + 1;
    drawnCourse_.controls.push_back(control);
    return true;
}

bool MemoryRecallSession::placeFinish(const Pixel& pixel) {
    if (!canPlaceFinish()) {
        return false;
    }
    AnalysisControl finish;
    finish.pixel = pixel;
    finish.lpPercent = 0.0;
    finish.isFinish = true;
    drawnCourse_.controls.push_back(finish);
    return true;
}

std::optional<int> MemoryRecallSession::placeLandmark(const Pixel& pixel) {
    if (!canPlaceLandmark()) {
        return std::nullopt;
    }
    int sequence = 1;
    for (const auto& landmark : drawnLandmarks_) {
        sequence = std::max(sequence, landmark.sequence + 1);
    }
    LandmarkAnchorOptions options;
    options.enabled = true;
    options.planKind = LandmarkPlanKind::ownPlanned;
    options.findStatus = LandmarkFindStatus::pending;
    options.sequence = sequence;
    drawnLandmarks_.emplace_back(allocLandmarkId(), GpsPoint{0.0, 0.0}, pixel, clock_->nowUtc(),
                                 LandmarkUsage::validation, options);
    return sequence;
}

void MemoryRecallSession::setPeeking(bool value) {
    if (value == peeking_) {
        return;
    }
    if (stopwatchStart_) {
        continueTime_ += clock_->monotonicNow() - *stopwatchStart_;
        stopwatchStart_.reset();
    }
    peeking_ = value;
    if (peeking_) {
        ++peekCount_;
    } else {
        stopwatchStart_ = clock_->monotonicNow();
    }
}

void MemoryRecallSession::startContinueTiming() {
    if (!peeking_ && !stopwatchStart_) {
        stopwatchStart_ = clock_->monotonicNow();
    }
}

Duration MemoryRecallSession::totalContinueTime() const {
    Duration total = continueTime_;
    if (stopwatchStart_) {
        total += clock_->monotonicNow() - *stopwatchStart_;
    }
    return total;
}

Json MemoryRecallSession::sessionPayload(const MemoryRecallMatchResult& match) const {
    Json out = Json::object();
    out["peekCount"] = peekCount_;
    out["continueTimeMs"] =
        std::chrono::duration_cast<std::chrono::milliseconds>(totalContinueTime()).count();
    out["radiusPx"] = radiusPx_;
    out["referenceCount"] = match.references.size();
    out["factCount"] = match.facts.size();
    out["incorrectCount"] = match.incorrect.size();
    out["extraDiscardedCount"] = match.extras.size();
    out["referencePixels"] = pointsJson(match.references);
    out["factPixels"] = pointsJson(match.facts);
    out["incorrectPixels"] = pointsJson(match.incorrect);
    return out;
}

}  // namespace korvalt
