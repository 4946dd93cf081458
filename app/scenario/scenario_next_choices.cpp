// The Next button of the current cube: whether it shows, what it offers and what a choice does
// to the run.

#include <algorithm>
#include <utility>

#include "app/scenario/cube_eligibility.h"
#include "app/scenario/scenario_engine.h"

namespace korvalt {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

bool hasStepFor(const RouteSchedule& items, std::string_view cubeId) {
    return std::any_of(items.begin(), items.end(), [&](const RouteScheduleItem& item) {
        return !item.choice && item.cubeId == cubeId;
    });
}

bool isHead(const RouteSchedule& heads, std::string_view cubeId) {
    return std::any_of(heads.begin(), heads.end(),
                       [&](const RouteScheduleItem& head) { return head.cubeId == cubeId; });
}

bool optionalInRoute(const ScenarioDef& scenario, std::string_view cubeId) {
    return scenario.route && cubeIsOptionalInRoute(*scenario.route, cubeId);
}

// The current cube is finished in the progress the choices look ahead with.
ScenarioProgress withCubeFinished(const ScenarioProgress& progress, const std::string& cubeId) {
    ScenarioProgress out = progress;
    out.completedCubes.insert(cubeId);
    out.reopenedCubes.erase(cubeId);
    return out;
}

}  // namespace

bool ScenarioEngine::canFinishFromCurrent(const ScenarioDef& scenario,
                                          const RouteSchedule& after) const {
    return std::all_of(after.begin(), after.end(), [&](const RouteScheduleItem& item) {
        return !knownOnOs(item.cubeId) || optionalInRoute(scenario, item.cubeId);
    });
}

ScenarioNextChoice ScenarioEngine::cubeChoice(const std::string& cubeId) const {
    const CubeDef* cube = registry_->cube(cubeId);
    return {cubeId, cube != nullptr ? copy_->cubeTitle(cube->i18nKey) : cubeId, false};
}

bool ScenarioEngine::canShowNext(const ScenarioDef& scenario, const ScenarioProgress& progress,
                                 const ScenarioContext& context, const CubeDef& current) const {
    if (current.isPlayExport() || progress.completedCubes.contains(current.id) ||
        progress.skippedOptional.contains(current.id)) {
        return false;
    }
    const bool optional = optionalInRoute(scenario, current.id);
    if (!optional && !cubeRequiresManualAdvance(current.id)) {
        return false;
    }
    const RouteSchedule items = schedule(scenario, progress, context);
    if (items.empty() || items.front().choice || !hasStepFor(items, current.id)) {
        return false;
    }
    if (!outputReadyForNext(current, context)) {
        // An optional cube can always be left: Next then offers only the skip.
        return optional;
    }
    const RouteSchedule heads = forkJoinOpenHeads(items);
    const bool forkHead = isHead(heads, current.id);
    if (!forkHead && items.front().cubeId != current.id) {
        return false;
    }
    const RouteSchedule after = schedule(scenario, withCubeFinished(progress, current.id), context);
    if (after.empty()) {
        return true;
    }
    const RouteScheduleItem& next = after.front();
    if (forkHead &&
        (next.forkJoin || !forkJoinOpenHeads(after, heads.front().parallelPath).empty())) {
        return true;
    }
    if (next.choice) {
        return std::any_of(next.options.begin(), next.options.end(),
                           [&](const std::string& id) { return knownOnOs(id); });
    }
    if (next.forkJoin) {
        const RouteSchedule nextHeads = forkJoinOpenHeads(after);
        if (std::any_of(nextHeads.begin(), nextHeads.end(),
                        [&](const RouteScheduleItem& head) { return knownOnOs(head.cubeId); })) {
            return true;
        }
    } else if (knownOnOs(next.cubeId)) {
        return true;
    }
    if (forkHead) {
        const std::vector<std::string> forward = pendingForwardCubeIds(after);
        if (std::any_of(forward.begin(), forward.end(),
                        [&](const std::string& id) { return knownOnOs(id); })) {
            return true;
        }
    }
    return canFinishFromCurrent(scenario, after);
}

std::vector<ScenarioNextChoice> ScenarioEngine::manualNextChoices(const ScenarioDef& scenario,
                                                                  const ScenarioProgress& progress,
                                                                  const ScenarioContext& context,
                                                                  const CubeDef& current) const {
    if (progress.completedCubes.contains(current.id) ||
        progress.skippedOptional.contains(current.id)) {
        return {};
    }
    const RouteSchedule items = schedule(scenario, progress, context);
    if (items.empty() || items.front().choice || !hasStepFor(items, current.id)) {
        return {};
    }
    const bool optional = optionalInRoute(scenario, current.id);
    if (!optional && !cubeRequiresManualAdvance(current.id)) {
        return {};
    }
    std::vector<ScenarioNextChoice> out;
    if (optional) {
        out.push_back({std::nullopt, (*copy_)[kSkipOptionalKey], true});
    }
    if (!outputReadyForNext(current, context)) {
        return out;
    }
    const ScenarioNextChoice closeOfRun{std::nullopt, (*copy_)[kPlayExportKey], false};
    const RouteSchedule heads = forkJoinOpenHeads(items);

    if (isHead(heads, current.id)) {
        ScenarioProgress finished = withCubeFinished(progress, current.id);
        finished.selectedCubeId = current.id;
        const RouteSchedule after = schedule(scenario, finished, context);
        std::vector<std::string> offered;
        const auto offer = [&](const std::string& id) {
            if (!contains(offered, id) && knownOnOs(id)) {
                offered.push_back(id);
                out.push_back(cubeChoice(id));
            }
        };
        // The other open branches of the same fork come first; the fork joins only when all
        // of them are done.
        const RouteSchedule sameFork = forkJoinOpenHeads(after, heads.front().parallelPath);
        for (const RouteScheduleItem& head : sameFork) {
            offer(head.cubeId);
        }
        if (!sameFork.empty()) {
            return out;
        }
        if (after.empty()) {
            out.push_back(closeOfRun);
            return out;
        }
        const RouteScheduleItem& next = after.front();
        if (next.choice) {
            for (const std::string& id : next.options) {
                offer(id);
            }
            return out;
        }
        if (next.forkJoin) {
            for (const RouteScheduleItem& head : forkJoinOpenHeads(after)) {
                offer(head.cubeId);
            }
        } else {
            offer(next.cubeId);
        }
        for (const std::string& id : pendingForwardCubeIds(after)) {
            offer(id);
        }
        if (canFinishFromCurrent(scenario, after)) {
            out.push_back(closeOfRun);
        }
        return out;
    }

    if (items.front().cubeId != current.id) {
        return {};
    }
    const RouteSchedule after = schedule(scenario, withCubeFinished(progress, current.id), context);
    if (after.empty()) {
        out.push_back(closeOfRun);
        return out;
    }
    const RouteScheduleItem& next = after.front();
    if (next.choice) {
        for (const std::string& id : next.options) {
            if (knownOnOs(id)) {
                out.push_back(cubeChoice(id));
            }
        }
        return out;
    }
    if (next.forkJoin) {
        std::vector<std::string> offered;
        for (const RouteScheduleItem& head : forkJoinOpenHeads(after)) {
            if (!contains(offered, head.cubeId) && knownOnOs(head.cubeId)) {
                offered.push_back(head.cubeId);
                out.push_back(cubeChoice(head.cubeId));
            }
        }
    } else if (knownOnOs(next.cubeId)) {
        out.push_back(cubeChoice(next.cubeId));
    }
    if (canFinishFromCurrent(scenario, after)) {
        out.push_back(closeOfRun);
    }
    return out;
}

ScenarioProgress ScenarioEngine::applyManualNextChoice(const ScenarioDef& scenario,
                                                       const ScenarioProgress& progress,
                                                       const ScenarioContext& context,
                                                       const CubeDef& current,
                                                       const ScenarioNextChoice& choice) const {
    ScenarioProgress out = progress;
    if (choice.skip) {
        out.skippedOptional.insert(current.id);
        out.reopenedCubes.erase(current.id);
        const RouteSchedule items = schedule(scenario, out, context);
        const RouteSchedule heads = forkJoinOpenHeads(items);
        if (!heads.empty()) {
            out.selectedCubeId = heads.front().cubeId;
        } else if (!items.empty() && !items.front().choice) {
            out.selectedCubeId = items.front().cubeId;
        }
        return out;
    }

    out = withCubeFinished(progress, current.id);
    if (!choice.cubeId) {
        return skipRemainingOptionalCubes(scenario, std::move(out), context);
    }

    const std::string& chosen = *choice.cubeId;
    out.selectedCubeId = chosen;
    const RouteSchedule before = schedule(scenario, progress, context);
    if (!isHead(forkJoinOpenHeads(before), chosen)) {
        // The steps the user jumps over come back at the end of the route.
        const std::vector<std::string> forward = pendingForwardCubeIds(before);
        const auto it = std::find(forward.begin(), forward.end(), chosen);
        if (it != forward.end()) {
            for (auto skipped = forward.begin(); skipped != it; ++skipped) {
                if (!contains(out.postponedCubes, *skipped)) {
                    out.postponedCubes.push_back(*skipped);
                }
            }
        }
    }
    // A cube chosen out of the pick waiting behind the current cube is that pick: record it, or
    // the pick stays open and the chosen cube could never move on.
    const RouteSchedule after = schedule(scenario, out, context);
    if (!after.empty() && after.front().choice && after.front().parallelPath &&
        contains(after.front().options, chosen)) {
        out = applyParallelPick(out, chosen, *after.front().parallelPath, after.front().options);
    }
    return out;
}

ScenarioProgress ScenarioEngine::skipRemainingOptionalCubes(const ScenarioDef& scenario,
                                                            ScenarioProgress progress,
                                                            const ScenarioContext& context) const {
    // Closing the run leaves out every optional cube still open, so that the route is complete
    // and the close-of-run menu follows. A sequence lists only its first step with open work, so
    // one look at the schedule sees only the first optional group: look again after each round
    // until no optional cube is listed. An open required cube stays and keeps the route open.
    // Each round skips at least one more cube, so the rounds end.
    bool skippedMore = true;
    while (skippedMore) {
        skippedMore = false;
        for (const RouteScheduleItem& item : schedule(scenario, progress, context)) {
            const std::vector<std::string> ids =
                item.choice ? item.options : std::vector<std::string>{item.cubeId};
            for (const std::string& id : ids) {
                if (optionalInRoute(scenario, id) && progress.skippedOptional.insert(id)) {
                    skippedMore = true;
                }
            }
        }
    }
    return progress;
}

bool ScenarioEngine::shouldShowTerminalPlayExport(const ScenarioDef& scenario,
                                                  const ScenarioProgress& progress,
                                                  const ScenarioContext& context,
                                                  const CubeDef& current) const {
    if (current.isPlayExport() || canShowNext(scenario, progress, context, current)) {
        return false;
    }
    const RouteSchedule items = schedule(scenario, progress, context);
    return items.empty() || (items.size() == 1 && items.front().cubeId == current.id);
}

}  // namespace korvalt
