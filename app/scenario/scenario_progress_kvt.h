#pragma once

#include <optional>

#include "app/scenario/scenario_def.h"
#include "core/models/kvt_scenario_block.h"
#include "core/models/scenario_progress.h"

namespace korvalt {

// The engine's progress and the one a saved session carries are one record
// (core/models/scenario_progress.h), so these copy it unchanged; they name the place where the
// field screen moves a progress into or out of a snapshot.
struct ScenarioProgressKvt {
    static KvtScenarioProgress toKvt(const ScenarioProgress& progress);
    static ScenarioProgress fromKvt(const KvtScenarioProgress& progress);
};

// The scenario block of a snapshot; none unless both a scenario and a progress are given.
std::optional<KvtScenarioBlock> buildKvtScenarioBlock(
    const ScenarioDef* scenario, const std::optional<ScenarioProgress>& progress);

}  // namespace korvalt
