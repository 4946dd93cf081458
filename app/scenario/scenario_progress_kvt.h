#pragma once

#include <optional>

#include "app/scenario/scenario_def.h"
#include "app/scenario/scenario_progress.h"
#include "core/models/kvt_scenario_block.h"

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
