#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario/cube_def.h"
#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_engine.h"
#include "app/views/screen.h"

namespace korvalt {

// Asks where the scenario goes on Next. With none or one choice there is nothing to ask: `done`
// runs at once, with nothing or that choice, and no sheet opens. Otherwise a field sheet lists
// the choices under the parallel-branch heading; `done` runs once, with the tapped choice, or
// with nothing when the sheet is dismissed.
void showScenarioNextPickerSheet(Screen& screen, std::vector<ScenarioNextChoice> choices,
                                 const ScenarioCopy& copy,
                                 std::function<void(std::optional<ScenarioNextChoice>)> done);

// Lists `cubes` by title under the optional prompt, always as a sheet, even for one cube.
// `done` runs once, with the tapped cube, or with nothing when the sheet is dismissed.
void showCubePickerSheet(Screen& screen, const ScenarioCopy& copy, std::vector<CubeDef> cubes,
                         std::optional<std::string> prompt,
                         std::function<void(std::optional<CubeDef>)> done);

}  // namespace korvalt
