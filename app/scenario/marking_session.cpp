#include "app/scenario/marking_session.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/geo/octile.h"

namespace korvalt {

namespace {

Json pixelJson(const Pixel& p) {
    Json out = Json::object();
    out["x"] = p.x;
    out["y"] = p.y;
    return out;
}

}  // namespace

double polylineOctileLength(const std::vector<Pixel>& points) {
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        length += octileLength(points[i - 1], points[i]);
    }
    return length;
}

double projectTargetS(const std::vector<Pixel>& track, const Pixel& pixel) {
    if (track.size() < 2) {
        return 0.0;
    }
    double sum = 0.0;
    double bestS = 0.0;
    double bestD2 = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < track.size(); ++i) {
        const Pixel& a = track[i - 1];
        const Pixel& b = track[i];
        const double m = octileLength(a, b);
        const double steps = std::max(1.0, std::ceil(m / 4.0));
        // Beyond any real map; keeps a corrupt coordinate from looping for ever.
        const long n = steps < 1e7 ? static_cast<long>(steps) : 10'000'000L;
        for (long j = 0; j <= n; ++j) {
            const double f = static_cast<double>(j) / static_cast<double>(n);
            const double x = a.x + (b.x - a.x) * f - pixel.x;
            const double y = a.y + (b.y - a.y) * f - pixel.y;
            const double d2 = x * x + y * y;
            if (d2 < bestD2) {
                bestD2 = d2;
                bestS = sum + m * f;
            }
        }
        sum += m;
    }
    return bestS;
}

std::vector<MarkingTarget> buildMarkingTargets(const AnalysisCourse& course,
                                               const std::vector<Pixel>& track) {
    std::vector<MarkingTarget> targets;
    int place = 0;
    for (const auto& control : course.controls) {
        MarkingTarget target;
        target.pixel = control.pixel;
        target.s = projectTargetS(track, control.pixel);
        if (control.isFinish) {
            target.kind = "finish";
        } else {
            ++place;
            target.kind = "control";
            target.number = control.label.value_or(place);
        }
        targets.push_back(std::move(target));
    }
    std::stable_sort(targets.begin(), targets.end(),
                     [](const auto& a, const auto& b) { return a.s < b.s; });
    return targets;
}

MarkingDerived deriveMarking(double distanceKm, double trackLengthPx, double viewRadiusM) {
    MarkingDerived derived;
    derived.trackLengthPx = trackLengthPx > 1e-9 ? trackLengthPx : 1.0;
    derived.klMPerPx = distanceKm * 1000.0 / derived.trackLengthPx;
    // A zero scale would make the view radius infinite, which no result object can carry.
    derived.rpPx = derived.klMPerPx > 0.0 ? viewRadiusM / derived.klMPerPx : 0.0;
    return derived;
}

std::optional<TrackPose> pointOnTrackAt(const std::vector<Pixel>& track, double s) {
    if (track.size() < 2) {
        return std::nullopt;
    }
    // A position that is not a number puts the runner at the start.
    double rest = std::isnan(s) ? 0.0 : std::clamp(s, 0.0, polylineOctileLength(track));
    for (std::size_t i = 1; i < track.size(); ++i) {
        const Pixel& a = track[i - 1];
        const Pixel& b = track[i];
        const double m = octileLength(a, b);
        if (!(m > 1e-12)) {
            continue;
        }
        if (rest > m) {
            rest -= m;
            continue;
        }
        const double f = rest / m;
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length = std::hypot(dx, dy);
        TrackPose pose;
        pose.point = {a.x + dx * f, a.y + dy * f};
        if (length >= 1e-12) {
            pose.dirX = dx / length;
            pose.dirY = dy / length;
        }
        return pose;
    }
    const Pixel& a = track[track.size() - 2];
    const Pixel& b = track.back();
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    TrackPose pose;
    pose.point = b;
    if (length >= 1e-12) {
        pose.dirX = dx / length;
        pose.dirY = dy / length;
    }
    return pose;
}

MarkingSession::MarkingSession(const MarkingDerived& derived, bool showTrackLine,
                               std::vector<MarkingTarget> targets, std::vector<Pixel> track)
    : derived_(derived),
      showTrackLine_(showTrackLine),
      targets_(std::move(targets)),
      track_(std::move(track)),
      marked_(targets_.size(), false) {}

bool MarkingSession::canAdvanceS() const {
    return moving_ && !awaitingIndex_ && !isComplete();
}

bool MarkingSession::isComplete() const {
    if (targets_.empty() || marks_.size() < targets_.size()) {
        return false;
    }
    bool finish = false;
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        if (!marked_[i]) {
            return false;
        }
        finish = finish || targets_[i].kind == "finish";
    }
    return finish;
}

bool MarkingSession::tick(double paceMinPerKm) {
    if (!canAdvanceS()) {
        return false;
    }
    const double secPerPx = derived_.klMPerPx * paceMinPerKm * 60.0 / 1000.0;
    if (!(secPerPx > 1e-12)) {
        return false;
    }
    const double oldS = s_;
    const double newS = std::min(s_ + kTickSec / secPerPx, derived_.trackLengthPx);
    std::optional<std::size_t> reached;
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        const double ts = targets_[i].s;
        if (!marked_[i] && oldS <= ts + kReachTolerancePx && ts <= newS + kReachTolerancePx) {
            reached = i;
            break;
        }
    }
    s_ = newS;
    if (!reached) {
        return false;
    }
    s_ = targets_[*reached].s;
    moving_ = false;
    locomotion_ = MarkingLocomotion::stopped;
    awaitingIndex_ = static_cast<int>(*reached);
    return true;
}

void MarkingSession::setMoving(bool value) {
    if (awaitingIndex_) {
        return;
    }
    moving_ = value;
    if (!value) {
        locomotion_ = MarkingLocomotion::stopped;
    } else if (locomotion_ == MarkingLocomotion::stopped) {
        locomotion_ = MarkingLocomotion::run;
    }
}

void MarkingSession::toggleStopView() {
    if (locomotion_ != MarkingLocomotion::stopped && !awaitingIndex_) {
        return;
    }
    stopView_ = stopView_ == MarkingStopView::fogSemicircle ? MarkingStopView::fullMapNoMe
                                                            : MarkingStopView::fogSemicircle;
}

std::optional<MarkingMark> MarkingSession::placeMark(const Pixel& pixel) {
    if (!awaitingIndex_) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(*awaitingIndex_);
    if (marked_[index]) {
        return std::nullopt;
    }
    const MarkingTarget& target = targets_[index];
    MarkingMark mark;
    mark.kind = target.kind;
    mark.number = target.number;
    mark.truePixel = target.pixel;
    mark.markedPixel = pixel;
    mark.deltaPx = std::hypot(pixel.x - target.pixel.x, pixel.y - target.pixel.y);
    mark.deltaM = mark.deltaPx * derived_.klMPerPx;
    mark.targetIndex = *awaitingIndex_;
    marks_.push_back(mark);
    marked_[index] = true;
    awaitingIndex_.reset();
    return mark;
}

bool MarkingSession::runnerVisible() const {
    return !(locomotion_ == MarkingLocomotion::stopped &&
             stopView_ == MarkingStopView::fullMapNoMe);
}

bool MarkingSession::marksHidden() const {
    return !showTrackLine_ && stopView_ == MarkingStopView::fogSemicircle &&
           locomotion_ != MarkingLocomotion::stopped && !awaitingIndex_;
}

Json MarkingSession::toLogJson() const {
    Json out = Json::object();
    out["klMPerPx"] = derived_.klMPerPx;
    out["trackLengthPx"] = derived_.trackLengthPx;
    out["s"] = s_;
    Json marks = Json::array();
    for (const auto& mark : marks_) {
        Json m = Json::object();
        m["kind"] = mark.kind;
        m["number"] = mark.number ? Json(*mark.number) : Json(nullptr);
        m["deltaPx"] = mark.deltaPx;
        m["deltaM"] = mark.deltaM;
        m["true"] = pixelJson(mark.truePixel);
        m["marked"] = pixelJson(mark.markedPixel);
        marks.push_back(std::move(m));
    }
    out["marks"] = std::move(marks);
    return out;
}

}  // namespace korvalt
