#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/scenario/cube_def.h"
#include "app/scenario/scenario_analytics_catalog.h"
#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_def.h"
#include "app/scenario/scenario_engine.h"
#include "app/scenario/scenario_registry.h"
#include "app/scenario/scenario_step_lines.h"
#include "core/models/scenario_progress.h"

namespace korvalt {

// One scenario row of the chain display.
struct HubScenarioRow {
    std::string id;
    // The title with the mobile-export suffix when there is one.
    std::string title;
    std::optional<std::string> dtLabel;
    bool selected = false;
    bool osSupported = false;
    bool canStart = false;
    double opacity = 1.0;

    friend bool operator==(const HubScenarioRow&, const HubScenarioRow&) = default;
};

// One cube row of the cube browser.
struct HubCubeRow {
    std::string id;
    std::string title;
    bool selected = false;

    friend bool operator==(const HubCubeRow&, const HubCubeRow&) = default;
};

// One line of a details panel's step list.
struct HubPanelLine {
    std::string text;
    ScenarioStepLineKind kind = ScenarioStepLineKind::numbered;
    // Every cube the line names is done in the given progress.
    bool done = false;
};

// What the details panel shows for a scenario or a cube; empty parts are left out.
struct HubPanel {
    std::string heading;
    std::string crossOsNote;
    std::string summary;
    std::string osNote;
    // Cubes: the "now" and "next" help.
    std::string helpNow;
    std::string helpNext;
    std::vector<HubPanelLine> steps;
};

// Whether the scenario may be started from the hub: it runs here and the engine offers it.
bool hubScenarioOsSupported(const ScenarioDef& scenario, const ScenarioEngine& engine);
bool hubCanStartScenario(const ScenarioDef& scenario, const ScenarioEngine& engine);

// The rows of the listed ids; ids the catalogue lacks give none.
std::vector<HubScenarioRow> hubScenarioRows(const std::vector<std::string>& ids,
                                            const ScenarioEngine& engine,
                                            const ScenarioAnalyticsCatalog* analytics,
                                            const std::optional<std::string>& selectedId);
std::vector<HubCubeRow> hubCubeRows(const std::vector<CubeDef>& cubes, const ScenarioCopy& copy,
                                    const std::optional<std::string>& selectedId);

// The steps are marked done from `progress` when it is this scenario's.
HubPanel hubScenarioPanel(const ScenarioDef& scenario, const ScenarioEngine& engine,
                          const std::optional<ScenarioProgress>& progress = std::nullopt);
HubPanel hubCubePanel(const CubeDef& cube, const ScenarioCopy& copy);

}  // namespace korvalt
