#pragma once

#include <optional>

#include "models/kvt_scenario_block.h"
#include "scenario/scenario_def.h"
#include "scenario/scenario_progress.h"

namespace korvalt {

// Copies between the engine's progress and the form a saved session carries; no value changes.
struct ScenarioProgressKvt {
    static KvtScenarioProgress toKvt(const ScenarioProgress& progress);
    static ScenarioProgress fromKvt(const KvtScenarioProgress& progress);
};

// The scenario block of a snapshot; none unless both a scenario and a progress are given.
std::optional<KvtScenarioBlock> buildKvtScenarioBlock(
    const ScenarioDef* scenario, const std::optional<ScenarioProgress>& progress);

}  // namespace korvalt
