#include "app/scenario/scenario_engine.h"

#include <algorithm>
#include <utility>

#include "app/scenario/cube_eligibility.h"

namespace korvalt {

namespace {

// Only map-plan and GPS-fact cubes are offered in the branch and fork pickers.
bool offeredInPicker(const CubeDef& cube) {
    return cube.supportsOs() && (cube.id.starts_with("CP") || cube.id.starts_with("CF"));
}

void eraseAll(std::vector<std::string>& list, std::string_view id) {
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

// Undoes a cube's completion; the cube stays open until it is finished again, whatever its
// output says.
void clearCubeCompletion(ScenarioProgress& progress, const std::string& cubeId) {
    progress.completedCubes.erase(cubeId);
    progress.skippedOptional.erase(cubeId);
    progress.reopenedCubes.insert(cubeId);
    if (cubeId == "CF05") {
        progress.huntSearchFinished = false;
    } else if (cubeId == "CE01") {
        progress.showUsed = false;
    } else if (cubeId == "CE02") {
        progress.playUsed = false;
    }
}

std::vector<std::string> routeCubeIds(const ScenarioDef& scenario) {
    return scenario.route ? collectRouteCubeIds(*scenario.route) : std::vector<std::string>{};
}

}  // namespace

ScenarioEngine::ScenarioEngine(std::shared_ptr<const ScenarioRegistry> registry,
                               std::shared_ptr<const ScenarioCopy> copy)
    : registry_(std::move(registry)), copy_(std::move(copy)) {
    if (!registry_) {
        registry_ = std::make_shared<const ScenarioRegistry>();
    }
    if (!copy_) {
        copy_ = std::make_shared<const ScenarioCopy>();
    }
}

RouteSchedule ScenarioEngine::schedule(const ScenarioDef& scenario,
                                       const ScenarioProgress& progress,
                                       const ScenarioContext& context) const {
    return buildRouteSchedule(context, progress, *registry_, scenario);
}

bool ScenarioEngine::knownOnOs(std::string_view cubeId) const {
    const CubeDef* cube = registry_->cube(cubeId);
    return cube != nullptr && cube->supportsOs();
}

std::vector<ScenarioDef> ScenarioEngine::eligibleScenarios(const ScenarioContext&) const {
    std::vector<ScenarioDef> out;
    for (const ScenarioDef& scenario : registry_->scenarios()) {
        if (scenarioSupportedOnOs(scenario)) {
            out.push_back(scenario);
        }
    }
    return out;
}

bool ScenarioEngine::scenarioSupportedOnOs(const ScenarioDef& scenario) const {
    return scenario.supportsOs();
}

bool ScenarioEngine::isRouteComplete(const ScenarioDef& scenario, const ScenarioProgress& progress,
                                     const ScenarioContext& context) const {
    return progress.completed || schedule(scenario, progress, context).empty();
}

EligibleCubeResult ScenarioEngine::playExportMenu(const ScenarioProgress& progress,
                                                  const ScenarioContext& context) const {
    EligibleCubeResult result;
    for (std::string_view id : ScenarioRegistry::kCloseOfRunCubes) {
        // Share needs something shown or played first.
        if (id == "CE03" && !progress.showUsed && !progress.playUsed) {
            continue;
        }
        const CubeDef* cube = registry_->cube(id);
        if (cube != nullptr && cubeEligibility(*cube, context)) {
            result.cubes.push_back(*cube);
        }
    }
    result.playExportMenu = true;
    result.terminal = true;
    return result;
}

EligibleCubeResult ScenarioEngine::eligibleCubes(const ScenarioDef& scenario,
                                                 const ScenarioProgress& progress,
                                                 const ScenarioContext& context) const {
    if (isRouteComplete(scenario, progress, context)) {
        return playExportMenu(progress, context);
    }
    const RouteSchedule items = schedule(scenario, progress, context);
    if (items.empty()) {
        return {};
    }
    const RouteScheduleItem& first = items.front();

    if (first.forkJoin) {
        EligibleCubeResult result;
        for (const RouteScheduleItem& head : forkJoinOpenHeads(items)) {
            const CubeDef* cube = registry_->cube(head.cubeId);
            if (cube != nullptr && offeredInPicker(*cube)) {
                result.cubes.push_back(*cube);
                result.branchCubeIds.push_back(cube->id);
            }
        }
        if (result.cubes.empty()) {
            return {};
        }
        const auto& cubes = result.cubes;
        auto selected = std::find_if(cubes.begin(), cubes.end(), [&](const CubeDef& c) {
            return progress.selectedCubeId == c.id;
        });
        if (selected == cubes.end()) {
            selected = std::find_if(cubes.begin(), cubes.end(), [&](const CubeDef& c) {
                return !c.mode || !context.workMode || c.mode == context.workMode;
            });
        }
        result.selected = selected != cubes.end() ? *selected : cubes.front();
        if (cubes.size() >= 2) {
            result.promptKey = std::string(kForkPromptKey);
        }
        result.parallelPath = first.parallelPath;
        result.parallelOpen = true;
        return result;
    }

    if (!first.choice) {
        const CubeDef* cube = registry_->cube(first.cubeId);
        if (cube == nullptr) {
            return {};
        }
        if (!cube->supportsOs()) {
            // Not reachable through the schedule, which lists only cubes for this system; kept
            // so that such a step is passed over rather than offered.
            ScenarioProgress passed = progress;
            passed.skippedOptional.insert(cube->id);
            return eligibleCubes(scenario, passed, context);
        }
        EligibleCubeResult result;
        result.cubes.push_back(*cube);
        result.selected = *cube;
        return result;
    }

    EligibleCubeResult result;
    for (const std::string& id : first.options) {
        const CubeDef* cube = registry_->cube(id);
        if (cube != nullptr && offeredInPicker(*cube)) {
            result.cubes.push_back(*cube);
            result.branchCubeIds.push_back(cube->id);
        }
    }
    result.promptKey = std::string(kBranchPromptKey);
    result.parallelPath = first.parallelPath;
    return result;
}

ScenarioProgress ScenarioEngine::markCubeUsed(const ScenarioProgress& progress,
                                              std::string_view cubeId) {
    ScenarioProgress out = progress;
    out.completedCubes.insert(std::string(cubeId));
    out.reopenedCubes.erase(cubeId);
    if (cubeId == "CE01") {
        out.showUsed = true;
    } else if (cubeId == "CE02") {
        out.playUsed = true;
    } else if (cubeId == "CF05") {
        out.huntSearchFinished = true;
    }
    return out;
}

bool ScenarioEngine::outputReadyForNext(const CubeDef& cube, const ScenarioContext& context) {
    return !cube.requiresOutputForNext || !cube.output || outputSatisfied(*cube.output, context);
}

ScenarioProgress ScenarioEngine::rewindOneStep(const ScenarioDef& scenario,
                                               const ScenarioProgress& progress,
                                               const ScenarioContext&,
                                               std::string_view currentCubeId) const {
    const std::vector<std::string> ids = routeCubeIds(scenario);
    const auto current = std::find(ids.begin(), ids.end(), currentCubeId);
    if (current == ids.end() || current == ids.begin()) {
        return progress;
    }
    std::optional<std::string> previous;
    for (auto it = current; it != ids.begin();) {
        --it;
        if (knownOnOs(*it)) {
            previous = *it;
            break;
        }
    }
    if (!previous) {
        return progress;
    }
    const std::string currentId(currentCubeId);
    ScenarioProgress out = progress;
    if (out.completedCubes.contains(currentId) || out.skippedOptional.contains(currentId)) {
        clearCubeCompletion(out, currentId);
    }
    clearCubeCompletion(out, *previous);
    InsertionOrderedMap<std::string, std::string> picks;
    for (const auto& [path, picked] : out.parallelPicks) {
        if (picked != currentId && picked != *previous) {
            picks.set(path, picked);
        }
    }
    out.parallelPicks = std::move(picks);
    for (const std::string& id : {currentId, *previous}) {
        eraseAll(out.deferredCubes, id);
        eraseAll(out.postponedCubes, id);
    }
    out.selectedCubeId = *previous;
    return out;
}

int ScenarioEngine::stepIndex(const ScenarioDef& scenario, const ScenarioProgress& progress,
                              const ScenarioContext& context) const {
    const std::vector<std::string> ids = routeCubeIds(scenario);
    const RouteSchedule items = schedule(scenario, progress, context);
    if (items.empty()) {
        return static_cast<int>(ids.size());
    }
    const auto it = std::find(ids.begin(), ids.end(), items.front().cubeId);
    return it == ids.end() ? 0 : static_cast<int>(it - ids.begin());
}

bool ScenarioEngine::windowsHandoffGateActive(const ScenarioDef& scenario, const ScenarioContext&,
                                              std::string_view cubeId) const {
    const auto runsOn = [&](std::string_view os) {
        return std::find(scenario.os.begin(), scenario.os.end(), os) != scenario.os.end();
    };
    if (!runsOn("android") || !runsOn(kRunningOs)) {
        return false;
    }
    const std::vector<std::string> ids = routeCubeIds(scenario);
    const auto androidOnly = std::find_if(ids.begin(), ids.end(), [&](const std::string& id) {
        const CubeDef* cube = registry_->cube(id);
        return cube != nullptr && cube->os == std::vector<std::string>{"android"};
    });
    if (androidOnly == ids.end() || androidOnly == ids.begin()) {
        return false;
    }
    return *(androidOnly - 1) == cubeId;
}

std::vector<std::string> pendingForwardCubeIds(const RouteSchedule& schedule) {
    if (schedule.empty() || schedule.front().choice) {
        return {};
    }
    std::vector<std::string> out;
    for (auto it = schedule.begin() + 1; it != schedule.end(); ++it) {
        if (!it->choice && !it->forkJoin) {
            out.push_back(it->cubeId);
        }
    }
    return out;
}

}  // namespace korvalt
