// The operations of the modules still to come that the session, start-up and hosting already
// call. Each keeps its final name and does nothing yet (or answers what an empty session
// answers), so a module that lands replaces its part here without touching its callers.

#include "app/field/field_controller.h"
#include "app/scenario/cognitive_stub_session.h"

namespace korvalt {

void FieldController::onExportKvt(bool fromScenario) {
    reachLater(fromScenario ? "onExportKvt(fromScenario)" : "onExportKvt");
}

}  // namespace korvalt
