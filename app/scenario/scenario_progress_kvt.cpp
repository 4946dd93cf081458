/*
 * Copies a progress unchanged into and out of a session snapshot, and joins it with a scenario's
 * id to form the snapshot's block.
 */
#include "app/scenario/scenario_progress_kvt.h"

namespace korvalt {

KvtScenarioProgress ScenarioProgressKvt::toKvt(const ScenarioProgress& progress) {
    return progress;
}

ScenarioProgress ScenarioProgressKvt::fromKvt(const KvtScenarioProgress& progress) {
    return progress;
}

std::optional<KvtScenarioBlock> buildKvtScenarioBlock(
    const ScenarioDef* scenario, const std::optional<ScenarioProgress>& progress) {
    if (scenario == nullptr || !progress) {
        return std::nullopt;
    }
    // The id is taken from the scenario, not from the progress's own scenarioId.
    return KvtScenarioBlock{scenario->id, ScenarioProgressKvt::toKvt(*progress)};
}

}  // namespace korvalt
