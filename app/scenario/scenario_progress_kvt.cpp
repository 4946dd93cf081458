#include "app/scenario/scenario_progress_kvt.h"

namespace korvalt {

namespace {

template <class From, class To>
To copyProgress(const From& p) {
    To out;
    out.scenarioId = p.scenarioId;
    out.completedCubes = p.completedCubes;
    out.skippedOptional = p.skippedOptional;
    out.parallelPicks = p.parallelPicks;
    out.deferredCubes = p.deferredCubes;
    out.postponedCubes = p.postponedCubes;
    out.huntSearchFinished = p.huntSearchFinished;
    out.showUsed = p.showUsed;
    out.playUsed = p.playUsed;
    out.selectedCubeId = p.selectedCubeId;
    out.completed = p.completed;
    out.reopenedCubes = p.reopenedCubes;
    return out;
}

}  // namespace

KvtScenarioProgress ScenarioProgressKvt::toKvt(const ScenarioProgress& progress) {
    return copyProgress<ScenarioProgress, KvtScenarioProgress>(progress);
}

ScenarioProgress ScenarioProgressKvt::fromKvt(const KvtScenarioProgress& progress) {
    return copyProgress<KvtScenarioProgress, ScenarioProgress>(progress);
}

std::optional<KvtScenarioBlock> buildKvtScenarioBlock(
    const ScenarioDef* scenario, const std::optional<ScenarioProgress>& progress) {
    if (scenario == nullptr || !progress) {
        return std::nullopt;
    }
    return KvtScenarioBlock{scenario->id, ScenarioProgressKvt::toKvt(*progress)};
}

}  // namespace korvalt
