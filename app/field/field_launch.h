#pragma once

#include <optional>
#include <string>

#include "core/models/scenario_progress.h"
#include "core/models/work_mode.h"

namespace korvalt {

// The nine values the hub opens the field screen with; nothing else builds the screen.
struct FieldLaunch {
    // An id the catalogue does not know runs "S01".
    std::string scenarioId{};
    // None: a fresh progress of the scenario.
    std::optional<ScenarioProgress> initialProgress{};
    // The hub's continue paths: restore the saved session and tell the log the run resumes.
    bool resume = false;
    std::optional<WorkMode> initialWorkMode{};
    // "mapPlan", "gpsFact", "cognitiveTest", ...: picks the entry cube and, without a work mode,
    // the mode.
    std::optional<std::string> hubEntryKey{};
    // Opened first when the scenario names no entry cube for the key; the cube label while no
    // cube is current; the cube the cube browser opens with.
    std::optional<std::string> entryCubeId{};
    // A file picked at the hub (GPX, FIT or a package), opened during start-up.
    std::optional<std::string> importBytes{};
    // Its name; "import.kvt" when absent.
    std::optional<std::string> importFileName{};
    // The hub's cube browser starts one cube.
    bool cubeBrowser = false;
};

}  // namespace korvalt
