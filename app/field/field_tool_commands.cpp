// The top bar's command row over the session: the shown row, key matching against the screen's
// state, and the scenario's Show and Play offers.

#include "app/field/field_controller.h"
#include "app/scenario/cognitive_stub_session.h"
#include "app/scenario/cube_eligibility.h"

namespace korvalt {

std::vector<FieldAction> FieldController::cubeActions() {
    const auto& sc = s_.scenario;
    CubeActionInputs in;
    in.cube = sc.selectedCube ? &*sc.selectedCube : nullptr;
    in.scenarioLoaded = sc.scenario && sc.engine && sc.progress;
    in.lang = sc.lang;
    in.texts = sc.copy.get();
    in.availability = {.hasShowOption = hasShowOption(),
                       .playing = s_.show.playing,
                       .playableTrack = s_.map.image.has_value() && hasModeTrack()};
    in.mapReady = mapLoaded();
    // A chain reaches its map cubes through CP01 and its corridor through a course cube; a cube
    // started alone from the cube browser would otherwise have no way to either.
    in.offerMapLoad = browserCubeWaitsForMap();
    if (launch_.cubeBrowser && in.cube != nullptr && mapLoaded()) {
        const std::string& id = in.cube->id;
        const AnalysisCourse& course = s_.course.analysisCourse;
        const bool courseLacks = !course.start || !course.finish();
        const bool marking = id == "CP16" || id == "CP18";
        if (id == "CP14" || id == "CP15") {
            in.offerCourse = courseLacks;
        } else if (id == "CP12") {
            // The home run sets off as soon as it has a start and a target; until then the
            // course is placed here.
            in.offerCourse = !s_.modes.homeRun && courseLacks;
            in.offerCourseControl = true;
        } else if (marking && s_.scenario.workMode == WorkMode::mapPlan) {
            // The marking runner runs along the planned route: first its course, then the route
            // drawn leg by leg, until the runner is set up.
            in.offerCourse = !s_.modes.marking && courseLacks;
            in.offerCourseControl = true;
            in.offerRoute = !s_.modes.marking && !courseLacks;
        }
    }
    in.mapLoadRow = [this] { return mapLoadActions(); };
    in.courseRow = [this] { return courseMarkActions(); };
    in.routeRow = [this] { return legPathActions(); };
    in.showLabel = showActionLabel();
    in.showSelected = s_.show.showTrackLine || s_.show.gpsShow.has_value();
    if (in.scenarioLoaded) {
        const ScenarioContext ctx = buildScenarioContext();
        in.routeComplete = sc.engine->isRouteComplete(*sc.scenario, *sc.progress, ctx);
        in.progressCompleted = sc.progress->completed;
        if (in.cube && !in.cube->isPlayExport() && sc.registry) {
            in.terminalOffers = cubeOffersResults(*in.cube, ctx);
            const auto eligible = [&](std::string_view id) {
                const CubeDef* offered = sc.registry->cube(id);
                return offered && cubeEligibility(*offered, ctx);
            };
            in.showOfferAllowed = ctx.showGate && eligible("CE01");
            in.playOfferAllowed = ctx.playGate && eligible("CE02");
        }
    }
    // Taps act on the controller at the moment of the tap, never on the state of this build,
    // and do nothing once it is disposed.
    in.stageRow = [this](FieldStage stage) { return stageActions(stage); };
    in.onShowFromScenario = tapTo("onShowFromScenario", &FieldController::onShowFromScenario);
    in.onPlayFromScenario = tapTo("onPlayFromScenario", &FieldController::onPlayFromScenario);
    in.onFinishHuntSearch = tapTo("onFinishHuntSearch", &FieldController::onFinishHuntSearch);
    in.onExportFromScenario = tapTo("onExportKvt", [](FieldController& c) { c.onExportKvt(true); });
    return korvalt::cubeActions(in);
}

bool FieldController::cubeOffersResults(const CubeDef& cube, const ScenarioContext& context) const {
    const auto& sc = s_.scenario;
    if (!sc.scenario || !sc.engine || !sc.progress) {
        return false;
    }
    const bool ownNext = cubeRequiresManualAdvance(cube.id) &&
                         !sc.progress->completedCubes.contains(cube.id) &&
                         sc.engine->canShowNext(*sc.scenario, *sc.progress, context, cube);
    return !ownNext &&
           sc.engine->shouldShowTerminalPlayExport(*sc.scenario, *sc.progress, context, cube);
}

bool FieldController::browserCubeWaitsForMap() const {
    const auto& cube = s_.scenario.selectedCube;
    if (!launch_.cubeBrowser || s_.map.image.has_value() || !cube ||
        CognitiveStubSession::isCognitiveCube(std::string_view(cube->id))) {
        return false;
    }
    // Every map-plan cube works on the map; the map and course stages place on it whatever the
    // work mode.
    // The landmark hunt looks for the planned landmarks on the map, though it runs on the track.
    return cube->family == "mapPlan" || cube->stage == FieldStage::map ||
           cube->stage == FieldStage::course || cube->id == "CF05";
}

bool FieldController::actionMatchesCubeKey(const FieldAction& action, std::string_view key) const {
    return korvalt::actionMatchesCubeKey(action, key, s_.show.playing, s_.scenario.copy.get());
}

std::string FieldController::playActionLabel() const {
    return korvalt::playActionLabel(s_.show.playing, s_.scenario.lang);
}

void FieldController::onShowFromScenario() {
    onShowAction();
}

void FieldController::onPlayFromScenario() {
    togglePlay();
    if (s_.show.playing) {
        noteScenarioAction("CE02");
    }
}

}  // namespace korvalt
