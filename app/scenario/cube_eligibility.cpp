#include "app/scenario/cube_eligibility.h"

#include <algorithm>
#include <array>

namespace korvalt {

namespace {

template <std::size_t N>
bool isOneOf(std::string_view value, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

constexpr std::array<std::string_view, 19> kManualAdvanceCubes{
    "CP01", "CP02", "CP03", "CP06", "CP09", "CP10", "CP11", "CP12", "CP13", "CP14",
    "CP15", "CP16", "CP17", "CP18", "CF01", "CF04", "CF41", "CF42", "CF43"};

constexpr std::array<std::string_view, 10> kCognitiveOutputs{
    "corridorMemory",   "oddZoomFind",   "fragmentMatchSeries", "isomQuiz",
    "visualMemory",     "mapFragments",  "mapClickSeries",      "isomLegendFind",
    "isomSetReproduce", "isomFindByDesc"};

bool gpsFactCubeEligible(std::string_view id, const ScenarioContext& c) {
    if (id == "CF01") {
        return !c.gpsTrackFrozen;
    }
    if (id == "CF04") {
        return c.mapLoaded;
    }
    if (id == "CF42" || id == "CF43") {
        return false;
    }
    return true;  // CF41 and every other GPS-fact cube
}

bool otherCubeEligible(std::string_view id, const ScenarioContext& c) {
    if (id == "CP01") {
        return true;
    }
    if (id == "CP02" || id == "CP03" || id == "CP13" || id == "CP17") {
        return c.mapLoaded;
    }
    if (id == "CP04") {
        return c.mapLoaded && c.courseReady;
    }
    if (id == "CP05" || id == "CP07") {
        return c.mapLoaded && c.workModeSet;
    }
    if (id == "CP06") {
        return c.mapLoaded && (c.courseDone || c.courseReady || c.coursePlanReady);
    }
    if (id == "CP09") {
        return c.mapLoaded && (c.courseReady || c.plannedLandmarkCount > 0);
    }
    if (id == "CP10") {
        return c.mapLoaded && c.supportApproachEligible;
    }
    if (id == "CP11") {
        // Aligning north by hand is only offered until the anchors can georeference the map.
        return c.mapLoaded && c.georefAnchorCount < 2;
    }
    if (id == "CP12") {
        return c.mapLoaded && c.homeRunEligible;
    }
    if (id == "CP14" || id == "CP15") {
        return c.mapLoaded && c.coursePlanReady;
    }
    if (id == "CP16" || id == "CP18") {
        return c.mapLoaded && c.hasPlannedTrack && c.coursePlanReady;
    }
    if (id == "CE01") {
        return c.showGate;
    }
    if (id == "CE02") {
        return c.playGate;
    }
    if (id == "CE03") {
        return c.inPlayStage;
    }
    if (id == "CE04") {
        return c.exportGate;
    }
    return true;  // the cognitive tests and any cube without a rule
}

}  // namespace

bool outputSatisfied(std::string_view key, const ScenarioContext& c) {
    if (key == "mapImage" || key == "mapNorthAlign" || key == "deferredGpsAnchor") {
        return c.mapLoaded;
    }
    if (key == "coursePlan") {
        return c.coursePlanReady;
    }
    if (key == "plannedLandmarks") {
        return c.plannedLandmarkCount >= 1;
    }
    if (key == "plannedTrack") {
        return c.hasPlannedTrack;
    }
    if (key == "plannedTrackFromGps") {
        return c.plannedTrackFromGps;
    }
    if (key == "gpsTrack") {
        return c.hasGpsTrack;
    }
    if (key == "gpsMetrics") {
        return c.hasGpsMetrics;
    }
    if (key == "splitParams") {
        return c.splitParamsSet;
    }
    if (key == "georefAnchors") {
        return c.georefAnchorCount >= 2;
    }
    if (key == "verificationPoints") {
        return c.verificationPointCount >= 1;
    }
    if (key == "memoryRecall") {
        return c.memoryRecallDone;
    }
    if (key == "markingSession") {
        return c.markingComplete;
    }
    if (key == "memorialTrack") {
        return c.memorialTrackReady;
    }
    if (key == "memorialTrackOverlay") {
        return c.memorialOverlayReady;
    }
    if (isOneOf(key, kCognitiveOutputs)) {
        return c.cognitiveDone && (c.cognitiveDoneOutput.empty() || c.cognitiveDoneOutput == key);
    }
    if (key == "homeRunSession") {
        return c.homeRunEligible;
    }
    if (key == "supportFeatures") {
        return c.supportFeaturesDone;
    }
    if (key == "corridorSession" || key == "mapWindowsSession") {
        return c.mapLoaded && c.coursePlanReady;
    }
    // "screenMapSession" and unknown keys: the cube is only ever finished by hand.
    return false;
}

std::string_view cognitiveOutputKey(std::string_view output) {
    for (const std::string_view key : kCognitiveOutputs) {
        if (key == output) {
            return key;
        }
    }
    return "-";
}

bool cubeRequiresManualAdvance(std::string_view cubeId) {
    return isOneOf(cubeId, kManualAdvanceCubes);
}

bool cubeEligibility(const CubeDef& cube, const ScenarioContext& context) {
    if (!cube.supportsOs()) {
        return false;
    }
    if (cube.mode && context.workMode && *cube.mode != *context.workMode) {
        return false;
    }
    if (cube.isGpsFact()) {
        return gpsFactCubeEligible(cube.id, context);
    }
    return otherCubeEligible(cube.id, context);
}

WorkMode workModeForCube(const CubeDef& cube) {
    if (cube.mode) {
        return *cube.mode;
    }
    if (cube.isGpsFact() || cube.id.starts_with("CF")) {
        return WorkMode::gpsFact;
    }
    return WorkMode::mapPlan;
}

}  // namespace korvalt
