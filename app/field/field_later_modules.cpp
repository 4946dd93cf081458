// The operations of the modules still to come that the session, start-up and hosting already
// call. Each keeps its final name and does nothing yet (or answers what an empty session
// answers), so a module that lands replaces its part here without touching its callers.

#include "app/field/field_controller.h"
#include "app/scenario/cognitive_stub_session.h"

namespace korvalt {

void FieldController::syncTrainingModesForCube(const std::optional<CubeDef>& cube,
                                               const std::optional<std::string>& previousId) {
    // CP09, CP10, CP11, CP12, CP16/CP18, CP14, CP15, CF43, then the cognitive marker.
    (void)cube;
    (void)previousId;
}

void FieldController::finalizeModeSessionToLog(const CubeDef& cube) {
    (void)cube;
}

void FieldController::stopHomeRunTicker() {
    services_.timers.cancel(s_.modes.homeRunTicker);
    s_.modes.homeRunTicker = 0;
}

void FieldController::stopMarkingTicker() {
    services_.timers.cancel(s_.modes.markingTicker);
    s_.modes.markingTicker = 0;
}

bool FieldController::cognitiveDone() const {
    return s_.cognitive.stub && s_.cognitive.stub->done();
}

bool FieldController::supportApproachEligible() const {
    return false;
}

bool FieldController::homeRunEligible() const {
    return false;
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

}  // namespace korvalt
