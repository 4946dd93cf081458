#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/cube_def.h"
#include "app/scenario/scenario_copy.h"
#include "app/view_models/field_action.h"
#include "core/models/field_stage.h"
#include "core/models/help_lang.h"

namespace korvalt {

// The top bar's command row. A stage row lists every command a stage can offer; a cube keeps
// only those its action keys name, and the scenario adds its close-of-run menu, Show and Play
// offers, "Finish search" and Export. Everything here is recomputed at each build from the
// inputs and keeps nothing.

// Whether `key` names the command. `texts` is the scenario text table, null while none is
// loaded; a key outside the table names nothing.
bool actionMatchesCubeKey(const FieldAction& action, std::string_view key, bool playing,
                          const ScenarioCopy* texts);
// The keys the matcher knows, in table order.
std::vector<std::string_view> knownCubeActionKeys();

// A Show command: "Show" or a label beginning with it. CP12's "Show map" is its map command,
// not a Show, and is never taken for one.
bool isShowAction(const FieldAction& action);
// A Play command: "Cancel", "Play" or a label beginning with "Play".
bool isPlayAction(const FieldAction& action);
// "Cancel" while a replay runs, else the screen's Play label.
std::string playActionLabel(bool playing, HelpLang lang);

// What decides whether Show and Play can work yet.
struct ShowPlayAvailability {
    bool hasShowOption = false;
    bool playing = false;
    // A map image is loaded and some work mode's track has a point.
    bool playableTrack = false;
};

std::vector<FieldAction> filterUnavailableShowPlay(std::vector<FieldAction> row,
                                                   const ShowPlayAvailability& availability);
// Drops "Import", then the Show and Play commands that cannot work yet.
std::vector<FieldAction> filterActionRow(std::vector<FieldAction> row,
                                         const ShowPlayAvailability& availability);
// With a scenario, an Export command is appended unless the row has one.
std::vector<FieldAction> withScenarioTransferActions(std::vector<FieldAction> row,
                                                     bool scenarioLoaded, bool mapReady,
                                                     std::function<void()> onExport);

// Everything the shown row is built from; the controller fills it from its session.
struct CubeActionInputs {
    const CubeDef* cube = nullptr;
    // Scenario, engine and progress are all loaded.
    bool scenarioLoaded = false;
    // The engine finds nothing of the route open.
    bool routeComplete = false;
    bool progressCompleted = false;
    // The cube shows no Next of its own, the close-of-run menu follows it and the catalogue is
    // loaded: the scenario may offer Show and Play.
    bool terminalOffers = false;
    // Show and Play offers: the context's gate is set and the catalogue's CE01 / CE02 is
    // eligible.
    bool showOfferAllowed = false;
    bool playOfferAllowed = false;
    bool showSelected = false;
    std::string showLabel = "Show";
    ShowPlayAvailability availability;
    // Both the map image and its file are set.
    bool mapReady = false;
    // A cube opened alone from the cube browser that works on a map, while none is loaded: the
    // row starts with the map stage's load commands (`mapLoadRow`), the way the empty stage's
    // hint names them.
    bool offerMapLoad = false;
    // A cube opened alone from the cube browser whose mode waits for a course with a start and a
    // finish, while the map is there and the course lacks one: the row starts with the course
    // stage's Start and Finish.
    bool offerCourse = false;
    // With `offerCourse`: Control is offered too, for a mode that runs from control to control.
    bool offerCourseControl = false;
    // A cube opened alone from the cube browser whose mode runs along the planned route, while
    // its course is placed and the mode has not started: the row starts with the leg tools
    // (`routeRow`) that draw that route.
    bool offerRoute = false;
    HelpLang lang = HelpLang::en;
    const ScenarioCopy* texts = nullptr;

    std::function<std::vector<FieldAction>(FieldStage)> stageRow;
    // File and skarbo, whatever the cube's own map row holds.
    std::function<std::vector<FieldAction>()> mapLoadRow;
    // Start, Finish and Control, whatever row the cube's own course stage shows.
    std::function<std::vector<FieldAction>()> courseRow;
    // Tap, Path and Undo, whatever row the cube's own track stage shows.
    std::function<std::vector<FieldAction>()> routeRow;
    std::function<void()> onShowFromScenario;
    std::function<void()> onPlayFromScenario;
    std::function<void()> onFinishHuntSearch;
    std::function<void()> onExportFromScenario;
};

// The row the top bar shows.
std::vector<FieldAction> cubeActions(const CubeActionInputs& in);

}  // namespace korvalt
