#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/cube_def.h"
#include "app/scenario/scenario_context.h"
#include "app/scenario/scenario_registry.h"
#include "core/models/scenario_progress.h"

namespace korvalt {

// Where the user stands when working through cubes freely, outside a scenario. Lives only as long
// as the field screen that holds it; nothing stores it.
struct CubeBrowserProgress {
    // The cubes closed so far, in order.
    std::vector<std::string> chain{};
    // The cube open now.
    std::optional<std::string> currentCubeId{};
    // Product keys of the closed cubes. Going back keeps them.
    std::set<std::string, std::less<>> softOutputs{};

    friend bool operator==(const CubeBrowserProgress&, const CubeBrowserProgress&) = default;
};

// The product keys present now: those of the closed cubes and those the session holds. The
// scenario progress does not change the answer.
std::set<std::string, std::less<>> browserAvailableArtifacts(
    const ScenarioContext& context, const CubeBrowserProgress& browser,
    const ScenarioProgress* scenarioProgress = nullptr);

// The cubes that may be picked next, sorted by id: not yet used, on this system, not a close-of-run
// cube, everything they need available, and eligible in the context.
std::vector<CubeDef> browserCandidates(const ScenarioContext& context,
                                       const CubeBrowserProgress& browser,
                                       const ScenarioRegistry& registry,
                                       const ScenarioProgress* scenarioProgress = nullptr);

// The browser after closing the cube: appended to the chain, its product added, no current cube.
CubeBrowserProgress browserCloseCurrent(const CubeBrowserProgress& browser,
                                        std::string_view cubeId);

// What the cube leaves for later cubes of the chain; none for a cube the browser does not know.
std::optional<std::string> browserProductKey(std::string_view cubeId);

}  // namespace korvalt
