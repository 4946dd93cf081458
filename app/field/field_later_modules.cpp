// The operations of the modules still to come that the session, start-up and hosting already
// call. Each keeps its final name and does nothing yet (or answers what an empty session
// answers), so a module that lands replaces its part here without touching its callers.

#include "app/field/field_controller.h"
#include "app/scenario/cognitive_stub_session.h"

namespace korvalt {

void FieldController::syncGpsToPixelTrack() {}

void FieldController::maybeApplyGpsDerivedLength() {}

void FieldController::recomputeMetrics() {}

void FieldController::syncParamsDistance() {}

void FieldController::syncParamsFromGeometry() {}

void FieldController::syncDesktopCompassFromAnchors() {}

bool FieldController::cognitiveDone() const {
    return s_.cognitive.stub && s_.cognitive.stub->done();
}

std::vector<FieldAction> FieldController::stageActions(FieldStage stage) const {
    (void)stage;
    return {};
}

std::string FieldController::showActionLabel() const {
    return "Show";
}

void FieldController::onShowAction() {
    reachLater("onShowAction");
}

void FieldController::togglePlay() {
    reachLater("togglePlay");
}

void FieldController::onExportKvt(bool fromScenario) {
    reachLater(fromScenario ? "onExportKvt(fromScenario)" : "onExportKvt");
}

void FieldController::onFinishHuntSearch() {
    reachLater("onFinishHuntSearch");
}

}  // namespace korvalt
