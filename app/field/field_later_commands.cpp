// The commands the stage rows tap whose modules are still to come. Each only tells the test spy
// which command a tap reached; a module that lands replaces its commands here.

#include "app/field/field_controller.h"
#include "app/services/cq01_mastery_record.h"

namespace korvalt {

// Handles stage-row taps by passing a command name to reachLater; none of these handlers touches
// the session state itself. Most pass a fixed literal equal to the method's own name, which the
// compiler does not check, so renaming a method leaves the reported name as it was. The cognitive
// start and stop handlers build the name from the cube id instead. The mastery check at the end
// reports nothing and answers from the cognitive state in s_.
void FieldController::onCp11Pivot() {
    reachLater("onCp11Pivot");
}

void FieldController::onCp11Angle() {
    reachLater("onCp11Angle");
}

void FieldController::onCp11Rotate() {
    reachLater("onCp11Rotate");
}

void FieldController::onHomeRunHideMap() {
    reachLater("onHomeRunHideMap");
}

void FieldController::onHomeRunShowMap() {
    reachLater("onHomeRunShowMap");
}

void FieldController::onHomeRunPeekRun() {
    reachLater("onHomeRunPeekRun");
}

void FieldController::onCp10NextPoint() {
    reachLater("onCp10NextPoint");
}

void FieldController::onCp10Category() {
    reachLater("onCp10Category");
}

void FieldController::onCp10Type() {
    reachLater("onCp10Type");
}

void FieldController::onCp10PlaceAtTip() {
    reachLater("onCp10PlaceAtTip");
}

void FieldController::onMemoryPeek() {
    reachLater("onMemoryPeek");
}

void FieldController::onMemoryContinue() {
    reachLater("onMemoryContinue");
}

void FieldController::onMemoryRecallStart() {
    reachLater("onMemoryRecallStart");
}

void FieldController::onMemoryRecallControl() {
    reachLater("onMemoryRecallControl");
}

void FieldController::onMemoryRecallFinish() {
    reachLater("onMemoryRecallFinish");
}

void FieldController::skipCq01Mastery() {
    reachLater("skipCq01Mastery");
}

void FieldController::cf43ShowParams() {
    reachLater("cf43ShowParams");
}

void FieldController::cf43Start() {
    reachLater("cf43Start");
}

void FieldController::placeMarkingAtTip() {
    reachLater("placeMarkingAtTip");
}

void FieldController::copyGpsToCurrentMode() {
    reachLater("copyGpsToCurrentMode");
}

void FieldController::runBrownianA() {
    reachLater("runBrownianA");
}

void FieldController::onTapSelectTarget() {
    reachLater("onTapSelectTarget");
}

void FieldController::onPathBend() {
    reachLater("onPathBend");
}

void FieldController::onUndoBend() {
    reachLater("onUndoBend");
}

void FieldController::onCompareAction() {
    reachLater("onCompareAction");
}

void FieldController::pickPlayOrigin() {
    reachLater("pickPlayOrigin");
}

void FieldController::onDrawRouteFromPlay() {
    reachLater("onDrawRouteFromPlay");
}

void FieldController::onShare() {
    reachLater("onShare");
}

// The spy hears "cq01Start" … "cq10Stop".
void FieldController::cognitiveStart(std::string_view cubeId) {
    // substr(2) drops the first two characters whatever they are, so "CQ01" leaves "01" and gives
    // "cq01Start". An id shorter than two characters makes substr throw std::out_of_range.
    reachLater("cq" + std::string(cubeId.substr(2)) + "Start");
}

void FieldController::cognitiveStop(std::string_view cubeId) {
    // Cuts the id as cognitiveStart does, so one cube's start and stop names differ only in the
    // ending: "CQ10" gives "cq10Stop".
    reachLater("cq" + std::string(cubeId.substr(2)) + "Stop");
}

bool FieldController::cq01MasteryOk() const {
    // The skip flag is tested first: once it is set, the scores are not looked at.
    return s_.cognitive.cq01MasterySkipped || cq01HasMastery(s_.cognitive.cq01MasteryScores);
}

}  // namespace korvalt
