/*
 * Passes the stage's pointer, scale, pan and wheel input to one lazily created router, and handles
 * zoom keys, playback seeking and painting itself. Input whose handling needs the stage size is
 * dropped until a layout has set it. The router works on the same session and calls back into the
 * controller as its host. Painting takes one frame of values from the session and hands it to the
 * painter for the work mode.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/field/field_controller.h"
#include "app/field/map_paint_overlays.h"
#include "app/field/map_view.h"

namespace korvalt {

MapPointerRouter& FieldController::pointerRouter() {
    if (!pointerRouter_) {
        pointerRouter_ =
            std::make_unique<MapPointerRouter>(s_, services_.timers, services_.clock, *this);
        // A router first needed after disposal is disposed at once, so callers still get a valid
        // reference and late events do nothing.
        if (disposed_) {
            pointerRouter_->dispose();
        }
    }
    return *pointerRouter_;
}

namespace {

// Input before the first layout has nowhere to land.
template <class F>
void withStage(const FieldSession& s, F&& f) {
    if (s.map.stageSize) {
        f(*s.map.stageSize);
    }
}

}  // namespace

void FieldController::onMapPointerDown(const PointerEvent& event) {
    withStage(s_, [&](ViewSize stage) { pointerRouter().pointerDown(event, stage); });
}

void FieldController::onMapPointerMove(const PointerEvent& event) {
    withStage(s_, [&](ViewSize stage) { pointerRouter().pointerMove(event, stage); });
}

void FieldController::onMapPointerUp(const PointerEvent& event) {
    withStage(s_, [&](ViewSize stage) { pointerRouter().pointerUp(event, stage); });
}

void FieldController::onMapPointerCancel() {
    // Needs no stage size, so it skips withStage and reaches the router even before the first
    // layout.
    pointerRouter().pointerCancel();
}

void FieldController::onMapScaleStart(const ScaleEvent& event) {
    pointerRouter().scaleStart(event);
}

void FieldController::onMapScaleUpdate(const ScaleEvent& event) {
    withStage(s_, [&](ViewSize stage) { pointerRouter().scaleUpdate(event, stage); });
}

void FieldController::onMapScaleEnd() {
    pointerRouter().scaleEnd();
}

void FieldController::onMapPan(StageOffset delta) {
    withStage(s_, [&](ViewSize stage) { pointerRouter().panBy(delta, stage); });
}

void FieldController::onMapWheel(bool zoomIn, StageOffset cursor) {
    pointerRouter().wheelZoom(zoomIn, cursor);
}

void FieldController::onZoomKey(bool zoomIn) {
    // No anchor is given, so the zoom is about the stage centre. At a zoom bound nothing changes
    // and no rebuild is asked for.
    if (!disposed_ && nudgeZoomKeyboard(s_.map, zoomIn)) {
        changed();
    }
}

void FieldController::seekPlayback(double tSec) {
    // NaN must be turned away here: std::max(0.0, NaN) yields 0.0 and would rewind to the start.
    if (disposed_ || !std::isfinite(tSec)) {
        return;
    }
    services_.timers.cancel(s_.show.playTimer);
    s_.show.playTimer = 0;
    s_.show.playing = false;
    s_.show.playTSec = std::max(0.0, tSec);
    changed();
}

void FieldController::onMapStageFramePainted() {
    // Only the first frame after a find sets the time; later frames leave it, so the router's
    // waiting time is not extended by repainting.
    if (s_.modes.homeRunFindUnseen) {
        s_.modes.homeRunFindUnseen = false;
        s_.modes.homeRunFindShownAt = services_.clock.monotonicNow();
    }
}

FieldController::MapStagePaint FieldController::paintMapStage() {
    const ViewSize stage = s_.map.stageSize.value_or(ViewSize{});
    const Instant now = services_.clock.nowUtc();
    // The offset is looked up for this very instant. 12:00:00 UTC at an offset of +3 h gives the
    // second count of 15:00:00.
    const auto local = now + services_.clock.localZone().offsetAt(now);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(local.time_since_epoch());
    const MapPaintFrame frame =
        mapPaintFrame(s_, stage, blinkValue(), seconds.count(), georefPlacedAnchorCount());
    // Must stay a named local: it then lasts through either paint call below, while a temporary
    // would end at the semicolon.
    const MapOverlaySourceScope overlays(*this);
    if (s_.scenario.workMode == WorkMode::mapPlan) {
        return analysisPaint(s_, frame);
    }
    return gpsPaint(s_, frame);
}

}  // namespace korvalt
