#pragma once

#include <optional>
#include <string>

#include "app/field/field_launch.h"
#include "app/hub/hub_intents.h"
#include "app/scenario/cube_def.h"
#include "app/scenario/scenario_def.h"
#include "app/scenario/scenario_registry.h"
#include "core/models/scenario_progress.h"
#include "core/models/work_mode.h"

namespace korvalt {

// The entry key the field screen gets for a scenario: "gpsFact" when the progress has a
// gpsFact cube selected and the scenario offers that entry, else "mapPlan" when offered, else
// the first entry mode ("mapPlan" for a scenario that names none).
std::string hubEntryKeyFor(const ScenarioDef& scenario, const ScenarioRegistry& registry,
                           const ScenarioProgress* progress = nullptr);

// The mode of the scenario's entry cube for the key, else the key's own mode; none for a key
// the field screen decides by itself.
std::optional<WorkMode> initialWorkModeFor(const ScenarioDef& scenario, std::string_view entryKey,
                                           const ScenarioRegistry& registry);

// A launch and, when the hub had to fall back, the message that says so.
struct HubLaunch {
    FieldLaunch launch;
    std::optional<std::string> notice;
};

// Way 1: a new run of the scenario with `progress`, its fresh progress.
FieldLaunch launchForNewScenario(const ScenarioDef& scenario, HubEntryMode entry,
                                 const ScenarioProgress& progress,
                                 const ScenarioRegistry& registry);
// Way 2: one cube in the cube browser.
FieldLaunch launchForCube(const CubeDef& cube);
// Way 3: continue the saved progress.
HubLaunch launchForContinue(const ScenarioProgress& progress, const ScenarioRegistry& registry);
// Way 4: a picked file that is not a package, with the saved progress when there is one.
HubLaunch launchForImportedFile(const std::optional<ScenarioProgress>& progress, std::string bytes,
                                std::string fileName, const ScenarioRegistry& registry);
// Way 5: continue a package restored at the hub.
HubLaunch launchForImported(const ScenarioProgress& restored, const ScenarioRegistry& registry);

}  // namespace korvalt
