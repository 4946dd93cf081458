#pragma once

// A walk through a scenario's route the way a diligent user would take it: every step finished,
// the first branch picked, the first forward cube chosen. Any catalogue can be checked with it,
// the shipped one included: a route that a user could get stuck in fails the walk.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/scenario/scenario_context.h"
#include "app/scenario/scenario_def.h"
#include "app/scenario/scenario_engine.h"
#include "core/models/scenario_progress.h"

namespace korvalt {

// Everything the session could hold is present: no work mode chosen but one counts as set, every
// other flag true, every count 2.
ScenarioContext routeWalkContext();

// How the walk answers Next: finish every step, or close the run as soon as Next offers that
// (the user who leaves out every optional cube still open).
enum class RouteWalkStyle { finishEveryStep, closeWhenOffered };

struct RouteWalkResult {
    // isRouteComplete was reached.
    bool complete = false;
    // Steps taken; a pick among branches counts as a step of its own.
    int steps = 0;
    // Why the walk stopped short, naming the cube; empty when complete.
    std::string failure;
    // One line per step: what the walk did.
    std::vector<std::string> trail;
    // The progress the walk ended with.
    ScenarioProgress progress;
};

// Walks the scenario's route from a fresh progress under `routeWalkContext` until the route is
// complete, taking at most `maxSteps` steps. Each step takes the offer; a pick-one offer gets its
// first cube picked (that is the step); for a fork offer its selected cube becomes the selected
// one; the current cube then takes its first cube choice of Next, else the close-of-run choice,
// else the skip choice (with `closeWhenOffered` the close-of-run choice comes first); a cube
// without choices is reported done only when an action of its own reports it ("CE01" to "CE04",
// "CP01", "CP06", "CF05"). An empty offer, a cube that cannot move on, a step that changes
// nothing, a close of the run that leaves an optional cube open, or running out of steps fails
// the walk.
RouteWalkResult walkScenarioRoute(const ScenarioEngine& engine, const ScenarioDef& scenario,
                                  int maxSteps,
                                  RouteWalkStyle style = RouteWalkStyle::finishEveryStep);

// The steps a walk may take: two per route cube (a pick and a Next) and one more.
int routeWalkStepLimit(const ScenarioDef& scenario);

// Success when the walk completes within `routeWalkStepLimit` steps; otherwise the failure with
// the scenario id and the trail. Use as EXPECT_TRUE(routeWalkCompletes(engine, scenario)).
::testing::AssertionResult routeWalkCompletes(
    const ScenarioEngine& engine, const ScenarioDef& scenario,
    RouteWalkStyle style = RouteWalkStyle::finishEveryStep);

}  // namespace korvalt
