#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/route_node.h"
#include "app/scenario/scenario_context.h"
#include "app/scenario/scenario_def.h"
#include "app/scenario/scenario_registry.h"
#include "core/models/scenario_progress.h"
#include "core/models/work_mode.h"

namespace korvalt {

// One open step of a scenario's route.
struct RouteScheduleItem {
    std::string cubeId;
    // The mode of the route's cube node for this cube.
    std::optional<WorkMode> mode;
    bool required = true;
    // Path of the parallel node that produced the step ("r/1").
    std::optional<std::string> parallelPath;
    // The step stands for a pick not yet made among `options`.
    bool choice = false;
    // The step is one head of a fork whose every open branch runs at once.
    bool forkJoin = false;
    // For a choice the cubes to pick from; for a fork head the cubes of all heads of that fork.
    std::vector<std::string> options;

    friend bool operator==(const RouteScheduleItem&, const RouteScheduleItem&) = default;
};

using RouteSchedule = std::vector<RouteScheduleItem>;

// The steps of the scenario's route that are open now, in the order they are offered; empty when
// nothing is open. Recomputed from scratch on every question, nothing is cached. Paths: the root
// is "r", step i of a sequence at P is "P/i", the child of an optional node at P is "P/o"; a
// parallel node's branches get no path of their own.
RouteSchedule buildRouteSchedule(const ScenarioContext& context, const ScenarioProgress& progress,
                                 const ScenarioRegistry& registry, const ScenarioDef& scenario);

// The fork heads of the schedule under the given parallel path, in schedule order; without a
// path, those of the first fork head's path.
RouteSchedule forkJoinOpenHeads(const RouteSchedule& schedule,
                                const std::optional<std::string>& parallelPath = std::nullopt);

// Records the pick of one branch of a pick-one parallel node at `path`: the other options that
// are not done yet are deferred, and the pick replaces any earlier one at that path.
ScenarioProgress applyParallelPick(const ScenarioProgress& progress, std::string_view pickedId,
                                   std::string_view path,
                                   const std::vector<std::string>& optionIds);

// The cube ids of a subtree depth first, repeated cubes repeated.
std::vector<std::string> collectRouteCubeIds(const RouteNode& node);

// True when a cube node with that id stands anywhere below an optional node. A cube node that is
// merely not required does not count.
bool cubeIsOptionalInRoute(const RouteNode& route, std::string_view cubeId);

}  // namespace korvalt
