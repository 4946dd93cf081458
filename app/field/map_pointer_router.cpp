#include "app/field/map_pointer_router.h"

#include <cmath>

#include "app/scenario/home_run_session.h"
#include "app/scenario/marking_session.h"

namespace korvalt {

MapPointerRouter::MapPointerRouter(FieldSession& session, Timers& timers, const Clock& clock,
                                   MapPointerHost& host)
    : s_(session), timers_(timers), clock_(clock), host_(host) {}

MapPointerRouter::~MapPointerRouter() {
    dispose();
}

void MapPointerRouter::dispose() {
    cancelLongPressWatch();
    disposed_ = true;
    *alive_ = false;
}

void MapPointerRouter::changed() {
    if (!disposed_) {
        host_.changed();
    }
}

std::optional<std::string> MapPointerRouter::cubeId() const {
    if (!s_.scenario.selectedCube) {
        return std::nullopt;
    }
    return s_.scenario.selectedCube->id;
}

bool MapPointerRouter::pacedCube() const {
    const auto id = cubeId();
    return id && (*id == "CP12" || *id == "CP16" || *id == "CP18");
}

bool MapPointerRouter::homeRunSteering() const {
    return cubeId() == "CP12" && s_.modes.homeRun != nullptr;
}

bool MapPointerRouter::courseOrTrack() const {
    return s_.scenario.stage == FieldStage::course || s_.scenario.stage == FieldStage::track;
}

std::optional<Pixel> MapPointerRouter::hitMark(const Pixel& p) const {
    return hitCourseMarkPixel(s_.course.analysisCourse, s_.course.course, p, radius());
}

void MapPointerRouter::pointerDown(const PointerEvent& event, ViewSize stage) {
    if (disposed_) {
        return;
    }
    if (homeRunSteering()) {
        homeRunDragStart_ = event.position;
        homeRunFoundAtPress_ = s_.modes.homeRun->foundKeys().size();
        const auto& shownAt = s_.modes.homeRunFindShownAt;
        homeRunFindUnseenAtPress_ =
            s_.modes.homeRunFindUnseen ||
            (shownAt && clock_.monotonicNow() - *shownAt < kHomeRunFindSeenAfter);
    }
    if (pacedCube()) {
        pacePressAt_ = clock_.monotonicNow();
        pacePressLeftHalf_ = event.position.dx < stage.width / 2.0;
    }
    if (auto* marking = s_.modes.marking.get()) {
        if (marking->awaitingIndex()) {
            if (const auto p = stageToImage(s_.map, event.position, stage)) {
                s_.map.tip = *p;
                host_.placeMarkingAtTip();
                changed();
            }
            return;
        }
        if (!marking->isComplete()) {
            marking->setMoving(!marking->moving());
            changed();
        }
    }
    if (s_.scenario.stage == FieldStage::play) {
        if (const auto p = stageToImage(s_.map, event.position, stage)) {
            if (s_.show.gpsFitMode && handleFitLockTap(*p)) {
                return;
            }
            if (host_.trySelectLegAt(*p)) {
                return;
            }
        }
    }
    if (event.device == PointerDevice::mouse) {
        scaleStartFocal_ = event.position;
        lastFocal_ = event.position;
    }
    jumpPlacementTipOnDesktopClick(event, stage);
    armMarkerLongPress(event, stage);
}

void MapPointerRouter::jumpPlacementTipOnDesktopClick(const PointerEvent& event, ViewSize stage) {
    if (!courseOrTrack() || event.device != PointerDevice::mouse ||
        event.buttons != kPrimaryButton) {
        return;
    }
    const auto p = stageToImage(s_.map, event.position, stage);
    if (!p) {
        return;
    }
    const auto mark = hitMark(*p);
    s_.map.tip = mark.value_or(*p);
    if (mark && s_.scenario.stage == FieldStage::track &&
        s_.scenario.workMode == WorkMode::mapPlan) {
        host_.selectTrackTargetAt(*mark, false);
    }
    if (cubeId() == "CP10") {
        host_.onCp10PlaceAtTip();
    }
    changed();
}

void MapPointerRouter::armMarkerLongPress(const PointerEvent& event, ViewSize stage) {
    if (event.device == PointerDevice::mouse || !courseOrTrack()) {
        return;
    }
    s_.pointer.longPressFired = false;
    s_.pointer.pointerDragged = false;
    longPressDownAt_ = event.position;
    lastPointerAt_ = event.position;
    longPressStage_ = stage;
    cancelLongPressWatch();
    longPressTimer_ = timers_.oneShot(kLongPress, [this, alive = std::weak_ptr<bool>(alive_)] {
        const auto a = alive.lock();
        if (!a || !*a) {
            return;
        }
        longPressTimer_ = 0;
        if (!host_.shown()) {
            return;
        }
        s_.pointer.longPressFired = true;
        const auto at = lastPointerAt_ ? lastPointerAt_ : longPressDownAt_;
        if (at && longPressStage_) {
            onMarkerLongPressAt(*at, *longPressStage_);
        }
    });
    s_.pointer.longPressTimer = longPressTimer_;
}

void MapPointerRouter::onMarkerLongPressAt(StageOffset at, ViewSize stage) {
    if (!courseOrTrack()) {
        return;
    }
    const auto p = stageToImage(s_.map, at, stage);
    if (!p) {
        return;
    }
    const auto mark = hitMark(*p);
    if (!mark) {
        return;
    }
    s_.map.tip = *mark;
    if (s_.scenario.stage == FieldStage::track && s_.scenario.workMode == WorkMode::mapPlan) {
        host_.selectTrackTargetAt(*mark, false);
    }
    changed();
}

void MapPointerRouter::cancelLongPressWatch() {
    if (longPressTimer_ != 0) {
        timers_.cancel(longPressTimer_);
        longPressTimer_ = 0;
    }
    s_.pointer.longPressTimer = 0;
}

void MapPointerRouter::pointerMove(const PointerEvent& event, ViewSize stage) {
    if (disposed_) {
        return;
    }
    if (homeRunSteering() && homeRunDragStart_) {
        lastPointerAt_ = event.position;
        if (const auto p = stageToImage(s_.map, event.position, stage)) {
            s_.map.tip = *p;
            changed();
        }
        return;
    }
    const bool mouseDrag =
        event.device == PointerDevice::mouse && (event.buttons & kPrimaryButton) != 0;
    if (mouseDrag && courseOrTrack()) {
        if (const auto p = stageToImage(s_.map, event.position, stage)) {
            s_.map.tip = *p;
            s_.pointer.pointerDragged = true;
            cancelLongPressWatch();
            changed();
            return;
        }
    }
    trackPointerMove(event.position, stage);
    // Elsewhere a mouse drag is a one-pointer drag like a finger's: it carries the tip by the
    // pointer's movement.
    if (mouseDrag && !courseOrTrack()) {
        const StageOffset movement = event.position - lastFocal_.value_or(event.position);
        lastFocal_ = event.position;
        onePointerDrag(event.position, movement, stage);
    }
}

void MapPointerRouter::trackPointerMove(StageOffset at, ViewSize stage) {
    lastPointerAt_ = at;
    if (!longPressDownAt_ || (at - *longPressDownAt_).length() <= kDragThresholdPx) {
        return;
    }
    const auto p = stageToImage(s_.map, at, stage);
    // Over a mark the long press keeps its chance.
    if (p && hitMark(*p)) {
        return;
    }
    cancelLongPressWatch();
}

void MapPointerRouter::pointerUp(const PointerEvent& /*event*/, ViewSize /*stage*/) {
    if (disposed_) {
        return;
    }
    // Every release of a press on a paced cube's stage is also a pace gesture, on top of what
    // the press did: a steering drag or a tip drag too.
    if (pacedCube() && pacePressAt_) {
        applyPaceGesture(clock_.monotonicNow() - *pacePressAt_ >= kPaceLongPress);
    }
    trackPointerEnd();
}

void MapPointerRouter::pointerCancel() {
    if (!disposed_) {
        trackPointerEnd();
    }
}

void MapPointerRouter::applyPaceGesture(bool longPress) {
    auto& pace = s_.modes.pace;
    if (longPress) {
        pacePressLeftHalf_ ? pace.toSlowest() : pace.toFastest();
    } else {
        pacePressLeftHalf_ ? pace.nudgeSlower() : pace.nudgeFaster();
    }
    pacePressAt_.reset();
    changed();
}

void MapPointerRouter::trackPointerEnd() {
    if (homeRunSteering() && homeRunDragStart_ && lastPointerAt_) {
        const StageOffset v = *lastPointerAt_ - *homeRunDragStart_;
        if (v.length() >= kDragThresholdPx) {
            HomeRunSession& run = *s_.modes.homeRun;
            // A find the user had not seen when pressing is news the drag was made without: a
            // tick while the button was held may have found a target, and after a stall the late
            // tick may have found one just before the queued press, with no frame between or
            // one painted too shortly before it to be seen.
            const bool findUnseenAtPress =
                homeRunFindUnseenAtPress_ || run.foundKeys().size() > homeRunFoundAtPress_;
            const std::optional<HomeRunTarget> hit = run.setDirection(Pixel{v.dx, v.dy}, radius());
            changed();
            // A target found is the news, said as every step of the run says it; "Course set"
            // would take its place on the message line, and the course shows on the map.
            if (hit) {
                host_.onHomeRunTargetHit(*hit);
            } else if (!findUnseenAtPress) {
                host_.toast(s_.scenario.lang == HelpLang::ru ? "Курс задан" : "Course set");
            }
        }
    }
    homeRunDragStart_.reset();
    cancelLongPressWatch();
    if (s_.pointer.placementFollowsMe) {
        detachPlacementFromMe();
    }
    longPressDownAt_.reset();
    lastPointerAt_.reset();
    scaleStartFocal_.reset();
    s_.pointer.longPressFired = false;
    s_.pointer.pointerDragged = false;
}

void MapPointerRouter::scaleStart(const ScaleEvent& event) {
    if (disposed_) {
        return;
    }
    s_.map.scaleStartZoom = s_.map.zoom;
    scaleStartFocal_ = event.focalPoint;
    lastFocal_ = event.focalPoint;
    if (event.pointerCount >= 2) {
        cancelLongPressWatch();
    }
}

void MapPointerRouter::scaleUpdate(const ScaleEvent& event, ViewSize stage) {
    if (disposed_) {
        return;
    }
    const StageOffset movement = event.focalPoint - lastFocal_.value_or(event.focalPoint);
    lastFocal_ = event.focalPoint;
    if (event.pointerCount >= 2) {
        cancelLongPressWatch();
        const double z = std::clamp(s_.map.scaleStartZoom * event.scale, kMinZoom, kMaxZoom);
        bool moved = false;
        if (std::abs(z - s_.map.zoom) > kZoomEpsilon) {
            applyZoom(s_.map, stage, z);
            moved = true;
        }
        if (movement.length() > kFocalPanThresholdPx) {
            s_.map.pan = clampedPan(
                s_.map, PanOffset{s_.map.pan.dx + movement.dx, s_.map.pan.dy + movement.dy}, stage);
            moved = true;
        }
        if (moved) {
            changed();
        }
        return;
    }
    onePointerDrag(event.focalPoint, movement, stage);
}

void MapPointerRouter::onePointerDrag(StageOffset focal, StageOffset movement, ViewSize stage) {
    if (s_.pointer.longPressFired) {
        return;
    }
    lastPointerAt_ = focal;
    const double c = scaleStartFocal_ ? (focal - *scaleStartFocal_).length() : movement.length();
    if (!s_.pointer.pointerDragged && c < kDragThresholdPx) {
        return;
    }
    if (longPressTimer_ != 0 && !s_.pointer.pointerDragged) {
        const auto p = stageToImage(s_.map, focal, stage);
        if (p && hitMark(*p)) {
            return;
        }
    }
    s_.pointer.pointerDragged = true;
    cancelLongPressWatch();
    movePlacementByStageDelta(s_.map, movement, stage);
    changed();
}

void MapPointerRouter::scaleEnd() {
    if (!disposed_ && s_.pointer.placementFollowsMe) {
        detachPlacementFromMe();
    }
}

void MapPointerRouter::panBy(StageOffset delta, ViewSize stage) {
    if (disposed_ || !mapHasImage(s_.map)) {
        return;
    }
    s_.map.pan =
        clampedPan(s_.map, PanOffset{s_.map.pan.dx + delta.dx, s_.map.pan.dy + delta.dy}, stage);
    changed();
}

void MapPointerRouter::wheelZoom(bool zoomIn, StageOffset cursor) {
    if (!disposed_ && nudgeZoomKeyboard(s_.map, zoomIn, cursor)) {
        changed();
    }
}

bool MapPointerRouter::handleFitLockTap(const Pixel& pixel) {
    const auto candidates = s_.course.analysisCourse.orderedPixels();
    const double reach = 1.5 * radius();
    std::optional<int> best;
    double bestD2 = 0;
    for (int i = 0; i < static_cast<int>(candidates.size()); ++i) {
        const double dx = pixel.x - candidates[i].x;
        const double dy = pixel.y - candidates[i].y;
        const double d2 = dx * dx + dy * dy;
        if (d2 <= reach * reach && (!best || d2 < bestD2)) {
            best = i;
            bestD2 = d2;
        }
    }
    if (!best) {
        return false;
    }
    PunchLocks locks = s_.show.gpsFitOverlay.locks;
    if (!locks.erase(*best)) {
        locks.set(*best, candidates[*best]);
    }
    s_.show.gpsFitOverlay = s_.show.gpsFitOverlay.copyWith(std::move(locks));
    changed();
    return true;
}

bool MapPointerRouter::gpsLiveMeVisible() const {
    if (s_.scenario.workMode != WorkMode::gpsFact || !s_.georef.transform) {
        return false;
    }
    if (host_.georefPlacedAnchorCount() < 2) {
        return false;
    }
    return courseOrTrack() || (s_.scenario.stage == FieldStage::play && s_.show.playing);
}

bool MapPointerRouter::placementHidesBehindMe() const {
    return s_.scenario.workMode == WorkMode::gpsFact && cubeId() == "CF04" && gpsLiveMeVisible() &&
           s_.scenario.stage == FieldStage::course;
}

bool MapPointerRouter::placementCollapsedOnMe() const {
    return placementHidesBehindMe() && !s_.pointer.placementDetached &&
           !s_.pointer.placementFollowsMe;
}

void MapPointerRouter::detachPlacementFromMe() {
    s_.pointer.placementDetached = true;
    s_.pointer.placementFollowsMe = false;
    changed();
}

}  // namespace korvalt
