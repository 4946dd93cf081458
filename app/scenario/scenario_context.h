#pragma once

#include <optional>
#include <string_view>

#include "core/models/work_mode.h"

namespace korvalt {

// What the scenario engine knows of the field session: flags and counts that the field screen
// condenses from its state on every refresh. The engine never looks into the session itself.
struct ScenarioContext {
    // None while no work mode is chosen.
    std::optional<WorkMode> workMode{};
    bool mapLoaded = false;
    bool gpsTrackFrozen = false;
    // The current GPS track has at least one point.
    bool hasGpsTrack = false;
    // Enabled landmarks planned by the user whose find is still pending.
    int plannedLandmarkCount = 0;
    // Enabled landmarks with a plausible GPS position, plus one each for such a start and finish.
    int georefAnchorCount = 0;
    // The pixel track of at least one work mode has points.
    bool hasPlannedTrack = false;
    // The map-plan pixel track has at least 2 points and the GPS track is not empty.
    bool plannedTrackFromGps = false;
    // Start and finish are placed.
    bool courseReady = false;
    bool coursePlanReady = false;
    bool hasGpsMetrics = false;
    // The course parameters were applied.
    bool splitParamsSet = false;
    // Landmark finds counted as hits.
    int verificationPointCount = 0;
    // Show (CE01) has something to show.
    bool showGate = false;
    // Play (CE02) is possible.
    bool playGate = false;
    bool inPlayStage = false;
    bool exportGate = false;
    bool workModeSet = false;
    bool courseDone = false;
    bool memoryRecallDone = false;
    bool supportApproachEligible = false;
    bool supportFeaturesDone = false;
    bool homeRunEligible = false;
    bool markingComplete = false;
    bool memorialTrackReady = false;
    bool memorialOverlayReady = false;
    // At least one cognitive test reports that it is done.
    bool cognitiveDone = false;
    // The output of the cognitive cube whose test is done: a finished test counts for its own
    // cube only, never for the other cognitive cubes of a route. Empty: for any cognitive output.
    // Always text of static storage (`cognitiveOutputKey`).
    std::string_view cognitiveDoneOutput = {};

    friend bool operator==(const ScenarioContext&, const ScenarioContext&) = default;
};

// The one context the hub asks its questions with: nothing loaded or done, no mode, but a work
// mode counts as set so that mode-bound cubes are not hidden from the lists.
inline constexpr ScenarioContext kHubScenarioContext{.workModeSet = true};

}  // namespace korvalt
