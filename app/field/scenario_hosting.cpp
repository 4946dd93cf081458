/*
 * Drives the scenario of a field session: it gathers what the session has achieved into a context,
 * asks the engine which cubes are open, and moves the current cube, work mode and stage to match.
 * Actions are logged, marked in the progress and saved, and then a refresh is scheduled for after
 * the frame, so the route is worked out once the caller has finished. That refresh reads the state
 * of its own moment and is where the route's completion is recorded. At launch the entry cube is
 * made current before the first refresh, which may keep or replace it. In the cube browser the
 * user's choice stands and the route does not override it.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "app/field/field_controller.h"
#include "app/scenario/cognitive_stub_session.h"
#include "app/scenario/cube_eligibility.h"
#include "app/scenario/marking_session.h"
#include "app/scenario/memory_recall_session.h"
#include "app/scenario/support_features_session.h"
#include "core/geo/landmark_hunt.h"

namespace korvalt {

// Waiting for the frame to end lets a caller such as togglePlay finish setting its state before
// the route is judged. The screen is checked again when the refresh runs, as it may have been
// hidden since.
void FieldController::scheduleScenarioRefresh() {
    if (disposed_) {
        return;
    }
    // Every call registers its own refresh; each reads the state of its moment.
    services_.timers.afterFrame(guarded([this] {
        if (shown()) {
            refreshScenarioUi();
        }
    }));
}

// A snapshot for the engine, taken without changing the session. With `includeShowPlayGates` false
// both gates stay closed, whatever the session could show or play.
ScenarioContext FieldController::buildScenarioContext(bool includeShowPlayGates) const {
    const bool hasTrack = hasModeTrack();
    const auto& mapPlanTrack = s_.tracks.modeTracks[WorkMode::mapPlan];
    const bool ready = courseReady();
    ScenarioContext c;
    c.workMode = s_.scenario.workMode;
    c.mapLoaded = mapLoaded();
    c.gpsTrackFrozen = s_.tracks.gpsTrackFrozen;
    c.hasGpsTrack = !s_.tracks.rawGps.empty();
    c.plannedLandmarkCount = static_cast<int>(pendingHuntLandmarks(s_.georef.landmarks).size());
    c.georefAnchorCount = georefPlacedAnchorCount();
    c.hasPlannedTrack = hasTrack;
    // Needs a drawn line of at least two points in the map plan's own track as well as raw GPS,
    // whichever mode is current; hasPlannedTrack above asks only about the current one.
    c.plannedTrackFromGps =
        mapPlanTrack && mapPlanTrack->points.size() >= 2 && !s_.tracks.rawGps.empty();
    // Ready, planned and done are one and the same fact for the course, asked once so that the
    // three cannot differ.
    c.courseReady = ready;
    c.coursePlanReady = ready;
    c.courseDone = ready;
    c.hasGpsMetrics = s_.tracks.metricSeries.has_value();
    c.splitParamsSet = s_.course.splitParamsSet;
    // Attempts that were not counted as hits are left out: five attempts with three hits give 3.
    c.verificationPointCount = static_cast<int>(
        std::count_if(s_.georef.landmarkFindAttempts.begin(), s_.georef.landmarkFindAttempts.end(),
                      [](const LandmarkFindAttempt& a) { return a.countedAsHit; }));
    c.showGate = includeShowPlayGates && hasShowOption();
    c.playGate = includeShowPlayGates && allowShowMap();
    c.inPlayStage = s_.scenario.stage == FieldStage::play;
    // Any one of a map, two raw GPS points or a track of the current mode is enough for an export.
    c.exportGate = mapLoaded() || s_.tracks.rawGps.size() >= 2 || hasTrack;
    c.workModeSet = s_.scenario.workMode.has_value();
    // For memory recall and support features the mere presence of the session counts as done,
    // while marking must also report itself complete.
    c.memoryRecallDone = s_.modes.memoryRecall != nullptr;
    c.supportApproachEligible = supportApproachEligible();
    c.supportFeaturesDone = s_.modes.supportFeatures != nullptr;
    c.homeRunEligible = homeRunEligible();
    c.markingComplete = s_.modes.marking != nullptr && s_.modes.marking->isComplete();
    // Both lines need two points before they can be laid over each other.
    c.memorialTrackReady = s_.memorials.trackWaypoints.size() >= 2 && s_.tracks.rawGps.size() >= 2;
    c.memorialOverlayReady = s_.memorials.overlay && s_.memorials.overlay->size() >= 2;
    c.cognitiveDone = cognitiveDone();
    if (c.cognitiveDone) {
        // The marker names the cube of the finished test; an unknown cube matches no output.
        const std::string& id = s_.cognitive.stub->id();
        const CubeDef* cube = s_.scenario.registry ? s_.scenario.registry->cube(id) : nullptr;
        c.cognitiveDoneOutput = cognitiveOutputKey(
            cube != nullptr && cube->output ? std::string_view(*cube->output) : std::string_view());
    }
    return c;
}

// One full pass of the route. The order matters: the context is built first, the cube is chosen
// from the engine's answer, and only then are the progress, the stage and the training modes
// brought in line with it. Without an engine, a scenario and progress it does nothing.
void FieldController::refreshScenarioUi() {
    auto& sc = s_.scenario;
    if (disposed_ || !sc.engine || !sc.scenario || !sc.progress) {
        return;
    }
    // A finished cognitive test completes its cube for good: its test object goes when the
    // route moves on, and the route must not take the cube up again afterwards.
    if (!launch_.cubeBrowser && cognitiveDone() &&
        !sc.progress->completedCubes.contains(s_.cognitive.stub->id())) {
        // This replaces the progress at once, so the context and the route below already count the
        // test. It also schedules another refresh, and without the test on completed cubes each
        // refresh would note the cube again and ask for the next.
        noteScenarioAction(s_.cognitive.stub->id());
    }
    const ScenarioContext context = buildScenarioContext();
    EligibleCubeResult result = sc.engine->eligibleCubes(*sc.scenario, *sc.progress, context);
    // Copied before the current cube is exchanged, because the steps at the end compare the new
    // cube with the one that was left.
    const std::optional<std::string> previousId =
        sc.selectedCube ? std::optional<std::string>(sc.selectedCube->id) : std::nullopt;

    // In the cube browser the user picks every cube; the scenario's route only describes the
    // session, so it neither chooses the cube nor closes the run.
    const bool browsing = launch_.cubeBrowser;
    const std::optional<CubeDef> cube =
        browsing ? sc.selectedCube : pickScenarioCube(result, *sc.progress);
    // May switch the work mode after the context was taken, so the completion test below still
    // judges the state that the eligible cubes came from.
    alignWorkModeToCube(cube);

    // The run closes when the route has ended or only the play and export choices are left. The
    // stage then becomes play whatever stage the cube names.
    const bool closing = !browsing && (result.terminal || result.playExportMenu);
    FieldStage stage = cube ? cube->stage : sc.stage;
    if (closing) {
        stage = FieldStage::play;
        // With both the track line and the GPS show off, the play stage would open on a bare map,
        // so both are turned on. If either is already on, the user's selection is left alone.
        if (mapLoaded() && hasModeTrack() && !s_.show.showTrackLine && !s_.show.gpsShow) {
            s_.show.showTrackLine = true;
            s_.show.gpsShow = GpsShowSelection(GpsShowMap{});
        }
    }

    // Worked on as a copy and stored back below, so the engine is asked about the progress as it
    // was before completion is marked.
    ScenarioProgress progress = *sc.progress;
    bool openDialog = false;
    // A finished route alone does not complete the scenario: Show or Play must have been used too.
    // The completed flag is tested so that the dialog opens once and not on each later refresh.
    if (!browsing && sc.engine->isRouteComplete(*sc.scenario, progress, context) &&
        !progress.completed && (progress.showUsed || progress.playUsed)) {
        progress = progress.copyWith({.completed = true});
        openDialog = true;
    }

    // Moved only now that the choice of cube and the closing test have read it; the chosen cube is
    // a copy and does not depend on it.
    sc.eligible = std::move(result);
    setSelectedCube(cube);
    sc.progress = std::move(progress);
    // A Show result or a replay taken up from the current cube's offers stays in the play stage
    // until the cube changes or the result is off. A session applied in the play stage (no cube
    // was current before it) comes back so on the cube this refresh makes current when that
    // cube offers Show and Play, as the one it was taken up at did.
    const bool applied =
        std::exchange(sc.playStageApplied, false) && cube && cubeOffersResults(*cube, context);
    // For example, a replay started at a cube whose own stage is another one stays in play while
    // that cube is current. Once the cube changes, or the line, the GPS show and the replay are
    // all off, the cube's stage applies again.
    const bool keepPlay = cube && (previousId == cube->id || applied) &&
                          sc.stage == FieldStage::play &&
                          (s_.show.showTrackLine || s_.show.gpsShow || s_.show.playing);
    if ((cube || closing) && !keepPlay) {
        sc.stage = stage;
    }
    // Saved after the completed flag has been stored in the session, and before the dialog, so
    // closing the app from there does not lose the completion.
    if (openDialog) {
        saveProgress();
        showScenarioCompleteDialog();
    }
    changed();

    syncTrainingModesForCube(cube, previousId);
    // The waypoints belong to this cube alone. Clearing them also turns memorialTrackReady off in
    // the next context.
    if (previousId == "CF42" && (!cube || cube->id != "CF42")) {
        s_.memorials.trackWaypoints.clear();
    }
    // The same for this cube's track, waypoint, bindings and overlay; without the overlay
    // memorialOverlayReady is off as well.
    if (previousId == "CP17" && (!cube || cube->id != "CP17")) {
        s_.memorials.cp17Track.reset();
        s_.memorials.cp17Waypoint.reset();
        s_.memorials.binds.clear();
        s_.memorials.overlay.reset();
    }
    // Logged only on a change of cube, since a refresh follows every noted action and would
    // otherwise fill the log with repeated entries.
    if (cube && cube->id != previousId && sc.copy) {
        try {
            sessionLogger_.logCubeEnter(*cube, *sc.copy);
        } catch (const std::exception&) {
            // The logger keeps the event and writes it with the next one.
        }
    }
}

// The one place the current cube changes, so that leaving CF04 always lets the tip follow the
// own position again.
void FieldController::setSelectedCube(const std::optional<CubeDef>& cube) {
    auto& current = s_.scenario.selectedCube;
    if (current && current->id == "CF04" && (!cube || cube->id != "CF04")) {
        s_.pointer.placementDetached = false;
    }
    current = cube;
}

void FieldController::applyCubeAsCurrent(const CubeDef& cube) {
    // A Show, Play, Share or Export cube works on the run as it was made: switched to the map
    // plan, a GPS run without a map would lose its charts and the close of the run its Show.
    const WorkMode mode = cube.mode.value_or(workModeForCube(cube));
    // The mode written on the cube wins over the one worked out for it. Only a real difference is
    // applied, as a switch resets the leg target and writes to the log.
    if (s_.scenario.workMode != mode && !cube.isPlayExport()) {
        applyWorkModeLocally(mode);
    }
    setSelectedCube(cube);
    s_.scenario.stage = cube.stage;
}

// Chooses without changing anything. While the run is open, the order is the cube named in the
// progress, the current cube, the engine's own choice, the first eligible cube and last the entry
// cube.
std::optional<CubeDef> FieldController::pickScenarioCube(const EligibleCubeResult& result,
                                                         const ScenarioProgress& progress) const {
    auto byId = [&result](std::string_view id) -> std::optional<CubeDef> {
        for (const CubeDef& c : result.cubes) {
            if (c.id == id) {
                return c;
            }
        }
        return std::nullopt;
    };
    if (result.terminal || result.playExportMenu) {
        // At the close of a run the order of this list decides, not the order of the eligible
        // cubes; the first eligible cube is taken only when none of the listed ones is there.
        for (std::string_view code : ScenarioRegistry::kCloseOfRunCubes) {
            if (auto c = byId(code)) {
                return c;
            }
        }
        if (!result.cubes.empty()) {
            return result.cubes.front();
        }
        return std::nullopt;
    }
    const auto& selected = s_.scenario.selectedCube;
    // If the progress names A, the current cube is B and the eligible ones are B and C, A is not
    // found and B stays. If only C and D are eligible, B fails the test below and the engine's
    // choice or C is taken.
    std::optional<std::string> wanted = progress.selectedCubeId;
    if (!wanted && selected) {
        wanted = selected->id;
    }
    std::optional<CubeDef> candidate = wanted ? byId(*wanted) : std::nullopt;
    if (!candidate) {
        candidate = selected;
    }
    if (!candidate || !byId(candidate->id)) {
        candidate = result.selected         ? result.selected
                    : !result.cubes.empty() ? std::optional<CubeDef>(result.cubes.front())
                                            : std::nullopt;
    }
    // Reached without a candidate only when the engine offers neither a choice nor an eligible
    // cube. The entry cube then keeps the session from standing without one.
    if (!candidate) {
        if (auto entry = hubEntryCube(); entry && (result.cubes.empty() || byId(entry->id))) {
            candidate = entry;
        }
    }
    return candidate;
}

// Play and export cubes work on the run in whatever mode it was made, so they never switch it.
void FieldController::alignWorkModeToCube(const std::optional<CubeDef>& cube) {
    if (!cube || cube->isPlayExport()) {
        return;
    }
    const WorkMode mode = workModeForCube(*cube);
    if (s_.scenario.workMode != mode) {
        applyWorkModeLocally(mode);
    }
}

// Leaves the redraw and the refresh to its callers, because refreshScenarioUi itself comes through
// here in the middle of a pass.
void FieldController::applyWorkModeLocally(WorkMode mode) {
    s_.scenario.workMode = mode;
    // The target was chosen under the former mode and does not carry over.
    s_.course.legTargetIndex.reset();
    // Each mode keeps its own parameters. Those of the map plan are written into the course here;
    // for GPS-fact the course is left as it is.
    if (mode != WorkMode::gpsFact) {
        applyParamsToAnalysisCourse(s_.course.analysisCourse, s_.course.modeParams[mode]);
    }
    // The metrics come last, so they are computed with the parameters and the length just applied.
    maybeApplyGpsDerivedLength();
    recomputeMetrics();
    try {
        sessionLogger_.logModeChange(mode);
    } catch (const std::exception&) {
        // Written again with the next event.
    }
}

// The user's own switch of mode: unlike the route's, it is announced and asks for a refresh, which
// may move on to another cube.
void FieldController::selectWorkMode(WorkMode mode) {
    applyWorkModeLocally(mode);
    toast(std::string("Mode: ") + (mode == WorkMode::gpsFact ? "GPS-fact" : "Map-plan"));
    changed();
    scheduleScenarioRefresh();
}

// A key given at launch wins. Otherwise the map plan is preferred wherever it stands in the list:
// gpsFact, mapPlan gives mapPlan, and gpsFact alone gives gpsFact.
std::optional<std::string> FieldController::resolveHubEntryKey() const {
    if (launch_.hubEntryKey) {
        return launch_.hubEntryKey;
    }
    const auto& scenario = s_.scenario.scenario;
    if (scenario && !scenario->entryModes.empty()) {
        const auto& modes = scenario->entryModes;
        return std::find(modes.begin(), modes.end(), "mapPlan") != modes.end() ? "mapPlan"
                                                                               : modes.front();
    }
    return std::nullopt;
}

// The cube given at launch is the fallback both when there is no key and when the scenario has no
// cube for it.
std::optional<std::string> FieldController::hubEntryCubeId() const {
    const auto key = resolveHubEntryKey();
    if (key && s_.scenario.scenario) {
        if (auto id = s_.scenario.scenario->entryCubeFor(*key)) {
            return id;
        }
    }
    return launch_.entryCubeId;
}

// An id the registry does not know gives nothing, so callers receive either a full cube or none.
// The cube is returned as a copy, independent of the registry's own.
std::optional<CubeDef> FieldController::hubEntryCube() const {
    if (!s_.scenario.scenario || !s_.scenario.registry) {
        return std::nullopt;
    }
    const auto id = hubEntryCubeId();
    const CubeDef* cube = id ? s_.scenario.registry->cube(*id) : nullptr;
    return cube != nullptr ? std::optional<CubeDef>(*cube) : std::nullopt;
}

void FieldController::applyHubEntryCube(const CubeDef& cube) {
    applyCubeAsCurrent(cube);
}

void FieldController::preselectHubEntryCube() {
    if (auto cube = hubEntryCube()) {
        applyHubEntryCube(*cube);
    }
}

// Sets up the session's first cube. A work mode that is already there is kept, and only a missing
// one is worked out.
void FieldController::bootstrapScenarioEntry() {
    if (!s_.scenario.scenario) {
        return;
    }
    if (!s_.scenario.workMode) {
        s_.scenario.workMode = resolveInitialWorkMode();
    }
    if (launch_.cubeBrowser) {
        return;  // the browser opens its own first cube
    }
    // The entry cube goes in before the refresh, so that pickScenarioCube finds it as the current
    // cube and keeps it when it is eligible and the progress names no other eligible one.
    preselectHubEntryCube();
    refreshScenarioUi();
    // The refresh can end without a cube when nothing was eligible, so the entry cube is tried
    // once more.
    if (!s_.scenario.selectedCube) {
        preselectHubEntryCube();
    } else if (s_.scenario.stage == FieldStage::mode) {
        // A session still in the mode stage although it has a cube is moved on to the stage of
        // that cube.
        s_.scenario.stage = s_.scenario.selectedCube->stage;
    }
    changed();
}

// Brings a finished run back to its results. The stored completed flag is asked first, so a
// context is built only when the route has to be judged anew.
void FieldController::ensureCompletedPlaySurface() {
    const auto& sc = s_.scenario;
    if (!sc.engine || !sc.scenario || !sc.progress) {
        return;
    }
    if (!sc.progress->completed &&
        !sc.engine->isRouteComplete(*sc.scenario, *sc.progress, buildScenarioContext())) {
        return;
    }
    if (mapLoaded()) {
        // Sizes below one pixel count as not set and are filled in from the image before the map
        // is shown.
        if (s_.map.imageWidthPx < 1 || s_.map.imageHeightPx < 1) {
            s_.map.imageWidthPx = s_.map.image->width;
            s_.map.imageHeightPx = s_.map.image->height;
        }
        if (hasModeTrack()) {
            s_.show.showTrackLine = true;
        }
        s_.show.gpsShow = GpsShowSelection(GpsShowMap{});
        s_.scenario.stage = FieldStage::play;
    } else if (canEnter(FieldStage::play)) {
        // Without a map the play stage is taken only if the session may enter it; otherwise the
        // stage stays where it is.
        s_.scenario.stage = FieldStage::play;
    }
    changed();
}

// The common path for every action that counts: it is logged, marked, saved and followed by a
// refresh. Without progress and an engine nothing happens, not even the log entry. A failed log
// write does not hold back the progress.
void FieldController::noteScenarioAction(std::string_view code) {
    auto& sc = s_.scenario;
    if (!sc.progress || !sc.engine) {
        return;
    }
    if (sc.copy) {
        try {
            sessionLogger_.logCubeComplete(code, *sc.copy);
        } catch (const std::exception&) {
            // Written again with the next event.
        }
    }
    sc.progress = ScenarioEngine::markCubeUsed(*sc.progress, code);
    saveProgress();
    scheduleScenarioRefresh();
}

// Called from the refresh that first finds the scenario complete. Without its texts, or with the
// screen hidden, neither the dialog nor the log's closing entry is made.
void FieldController::showScenarioCompleteDialog() {
    const auto& copy = s_.scenario.copy;
    if (!copy || !shown()) {
        return;
    }
    try {
        sessionLogger_.logScenarioComplete();
    } catch (const std::exception&) {
        // Written again with the next event.
    }
    ScenarioCompleteDialog dialog;
    dialog.title = (*copy)["status.scenarioComplete"];
    std::optional<std::string> logId;
    // The id is copied out because the user may answer much later, when the running log can be
    // another one or gone. Without a running log the dialog gets no label for viewing it.
    if (const ScenarioSessionLog* log = sessionLogger_.runningLog()) {
        dialog.viewLogLabel = (*copy)["log.viewAfterComplete"];
        logId = log->id();
    }
    ports_.showScenarioComplete(std::move(dialog),
                                guarded([this, logId](ScenarioCompleteChoice choice) {
                                    if (choice == ScenarioCompleteChoice::viewLog && shown()) {
                                        ports_.showSessionLogSheet(logId);
                                    }
                                }));
}

}  // namespace korvalt
