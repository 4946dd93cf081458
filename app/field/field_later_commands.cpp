// The commands the stage rows tap whose modules are still to come. Each only tells the test spy
// which command a tap reached; a module that lands replaces its commands here.

#include "app/field/field_controller.h"
#include "app/services/cq01_mastery_record.h"

namespace korvalt {

void FieldController::onServer() {
    reachLater("onServer");
}

void FieldController::cf42PickMemorialWaypoint() {
    reachLater("cf42PickMemorialWaypoint");
}

void FieldController::cf42Save() {
    reachLater("cf42Save");
}

void FieldController::cf42SaveServer() {
    reachLater("cf42SaveServer");
}

void FieldController::cf42Export() {
    reachLater("cf42Export");
}

void FieldController::cp17PickTrack() {
    reachLater("cp17PickTrack");
}

void FieldController::cp17SelectNextWp() {
    reachLater("cp17SelectNextWp");
}

void FieldController::cp17BindAtTip() {
    reachLater("cp17BindAtTip");
}

void FieldController::onCf41ReadGps() {
    reachLater("onCf41ReadGps");
}

void FieldController::onCf41Photo() {
    reachLater("onCf41Photo");
}

void FieldController::onCf41Radius() {
    reachLater("onCf41Radius");
}

void FieldController::onCf41Others() {
    reachLater("onCf41Others");
}

void FieldController::onCf41SaveServer() {
    reachLater("onCf41SaveServer");
}

void FieldController::onCf41Export() {
    reachLater("onCf41Export");
}

void FieldController::onGpsFitAction() {
    reachLater("onGpsFitAction");
}

void FieldController::onCp13Bind(std::string_view mark) {
    reachLater("onCp13Bind(" + std::string(mark) + ")");
}

}  // namespace korvalt
