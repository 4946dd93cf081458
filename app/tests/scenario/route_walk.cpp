/*
 * Drives a scenario engine through a whole route without a user, so a test can tell whether the
 * route can be finished. The loop in walkScenarioRoute asks the engine for its offer, answers it
 * with a pick, a Next choice or a report of done, and stores the progress that comes back. The
 * context is built once and stays the same for the whole walk, so the progress alone moves the
 * route on. The walk ends when the engine calls the route complete or at the first step that
 * fails. routeWalkCompletes wraps it with a step limit and turns the result into a test assertion.
 */
#include "app/tests/scenario/route_walk.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/scenario/route_schedule.h"
#include "app/scenario/scenario_step_lines.h"

namespace korvalt {

namespace {

// The cubes whose work an action of the field screen reports done, without Next.
constexpr std::array<std::string_view, 7> kActionReportedCubes{"CE01", "CE02", "CE03", "CE04",
                                                               "CP01", "CP06", "CF05"};

bool reportedByAction(std::string_view cubeId) {
    return std::find(kActionReportedCubes.begin(), kActionReportedCubes.end(), cubeId) !=
           kActionReportedCubes.end();
}

// A skip names no cube either, so the skip flag has to be checked as well; by the missing cube id
// alone a skip would pass for a close.
bool closesTheRun(const ScenarioNextChoice& choice) {
    return !choice.cubeId && !choice.skip;
}

// Chooses by kind and not by position: from a skip followed by Next to CP13 it takes CP13. The
// result points into `choices`, so the vector must outlive it. Each choice is a cube, a close or a
// skip, so null comes back only for an empty list.
const ScenarioNextChoice* firstChoice(const std::vector<ScenarioNextChoice>& choices,
                                      RouteWalkStyle style) {
    const auto close = std::find_if(choices.begin(), choices.end(), closesTheRun);
    if (style == RouteWalkStyle::closeWhenOffered && close != choices.end()) {
        return &*close;
    }
    const auto cube = std::find_if(choices.begin(), choices.end(), [](const ScenarioNextChoice& c) {
        return c.cubeId.has_value();
    });
    if (cube != choices.end()) {
        return &*cube;
    }
    // Reached with a close on offer only in the finishEveryStep style: while a cube can still be
    // chosen, that style goes there first.
    if (close != choices.end()) {
        return &*close;
    }
    const auto skip =
        std::find_if(choices.begin(), choices.end(), [](const auto& c) { return c.skip; });
    return skip != choices.end() ? &*skip : nullptr;
}

// The wording ends up in the trail, which tests compare word for word, as in "CP10: Next to CP11".
std::string describe(const ScenarioNextChoice& choice) {
    if (choice.cubeId) {
        return "Next to " + *choice.cubeId;
    }
    return choice.skip ? "skip" : "close the run";
}

// The first cube of the schedule, a pick's options included, that is optional in the route.
std::optional<std::string> openOptionalCube(const RouteSchedule& schedule,
                                            const ScenarioDef& scenario) {
    for (const RouteScheduleItem& item : schedule) {
        // Both arms give a vector by value, and the loop keeps that temporary alive while it runs.
        // Returning `id` copies the string into the result before the temporary goes.
        for (const std::string& id :
             item.choice ? item.options : std::vector<std::string>{item.cubeId}) {
            if (scenario.route && cubeIsOptionalInRoute(*scenario.route, id)) {
                return id;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// A flag left at its default here can hold back a cube that waits for it, and the walk then fails
// on that cube although the route itself is sound.
ScenarioContext routeWalkContext() {
    ScenarioContext c;
    c.workMode = std::nullopt;
    c.mapLoaded = true;
    c.gpsTrackFrozen = true;
    c.hasGpsTrack = true;
    c.plannedLandmarkCount = 2;
    c.georefAnchorCount = 2;
    c.hasPlannedTrack = true;
    c.plannedTrackFromGps = true;
    c.courseReady = true;
    c.coursePlanReady = true;
    c.hasGpsMetrics = true;
    c.splitParamsSet = true;
    c.verificationPointCount = 2;
    c.showGate = true;
    c.playGate = true;
    c.inPlayStage = true;
    c.exportGate = true;
    c.workModeSet = true;
    c.courseDone = true;
    c.memoryRecallDone = true;
    c.supportApproachEligible = true;
    c.supportFeaturesDone = true;
    c.homeRunEligible = true;
    c.markingComplete = true;
    c.memorialTrackReady = true;
    c.memorialOverlayReady = true;
    c.cognitiveDone = true;
    return c;
}

// A failed walk still returns its steps, trail and last progress, so the caller can show how far
// it came.
RouteWalkResult walkScenarioRoute(const ScenarioEngine& engine, const ScenarioDef& scenario,
                                  int maxSteps, RouteWalkStyle style) {
    const ScenarioContext context = routeWalkContext();
    RouteWalkResult walk;
    walk.progress = ScenarioProgress::fresh(scenario.id);
    // Captures the walk by reference, so the prefix shows the step count at the moment of failure,
    // as in "step 2: the route is not complete after 2 steps". It returns a copy, with `complete`
    // still false.
    const auto fail = [&](std::string why) {
        walk.failure = "step " + std::to_string(walk.steps) + ": " + std::move(why);
        return walk;
    };

    // Asked before the limit is checked, so a route finished by exactly the last allowed step
    // counts as complete, and one with nothing open from the start completes in zero steps.
    while (!engine.isRouteComplete(scenario, walk.progress, context)) {
        if (walk.steps >= maxSteps) {
            return fail("the route is not complete after " + std::to_string(maxSteps) + " steps");
        }
        ++walk.steps;
        // Kept for the comparison at the end of the turn, which finds a step that had no effect.
        const ScenarioProgress before = walk.progress;
        const EligibleCubeResult offer = engine.eligibleCubes(scenario, walk.progress, context);
        // The code below reads the first offered cube, so an empty offer has to end the walk here.
        // The schedule is built just to name what is still open.
        if (offer.cubes.empty()) {
            const RouteSchedule open =
                buildRouteSchedule(context, walk.progress, engine.registry(), scenario);
            return fail("nothing is offered although cube " +
                        (open.empty() ? std::string("(none)") : open.front().cubeId) + " is open");
        }
        // A path without a selected cube, outside a fork, marks a pick-one offer. The pick takes
        // the whole turn; the picked cube is worked on in the next one.
        if (!offer.selected && offer.parallelPath && !offer.parallelOpen) {
            const std::string& picked = offer.cubes.front().id;
            walk.progress =
                applyParallelPick(walk.progress, picked, *offer.parallelPath, offer.branchCubeIds);
            walk.trail.push_back("pick " + picked + " at " + *offer.parallelPath);
        } else {
            if (!offer.selected) {
                return fail("the offer of " + offer.cubes.front().id + " selects no cube");
            }
            const CubeDef& current = *offer.selected;
            // A fork offers several heads at once, so the one worked on is stored before the
            // engine is asked for its choices.
            if (offer.parallelOpen) {
                walk.progress.selectedCubeId = current.id;
            }
            // Held in a local because the choice taken from it below is a pointer into this
            // vector.
            const auto choices =
                engine.manualNextChoices(scenario, walk.progress, context, current);
            if (const ScenarioNextChoice* choice = firstChoice(choices, style)) {
                walk.progress = engine.applyManualNextChoice(scenario, walk.progress, context,
                                                             current, *choice);
                walk.trail.push_back(current.id + ": " + describe(*choice));
                // Closing the run leaves out every optional cube; only a required one may
                // still be open after it.
                if (closesTheRun(*choice)) {
                    // The schedule is built from the progress after the close, so it lists what
                    // the close really left open.
                    const std::optional<std::string> left = openOptionalCube(
                        buildRouteSchedule(context, walk.progress, engine.registry(), scenario),
                        scenario);
                    if (left) {
                        return fail("closing the run left optional cube " + *left + " open");
                    }
                }
            } else if (reportedByAction(current.id)) {
                walk.progress = ScenarioEngine::markCubeUsed(walk.progress, current.id);
                walk.trail.push_back(current.id + ": reported done");
            } else {
                return fail("cube " + current.id +
                            " offers no Next choice and no action reports it done");
            }
        }
        // With a fixed context, an unchanged progress would bring the same offer again until the
        // limit. Stopping here names the cube instead.
        if (walk.progress == before) {
            return fail("the step on " + offer.cubes.front().id + " changed nothing");
        }
    }
    walk.complete = true;
    return walk;
}

// With a step total of 5 the limit is 11.
int routeWalkStepLimit(const ScenarioDef& scenario) {
    return 2 * scenarioStepTotal(scenario) + 1;
}

::testing::AssertionResult routeWalkCompletes(const ScenarioEngine& engine,
                                              const ScenarioDef& scenario, RouteWalkStyle style) {
    const RouteWalkResult walk =
        walkScenarioRoute(engine, scenario, routeWalkStepLimit(scenario), style);
    if (walk.complete) {
        return ::testing::AssertionSuccess()
               << scenario.id << " completes in " << walk.steps << " steps";
    }
    // Streaming returns a reference to the temporary, and `auto` makes a copy of it that the trail
    // lines can be added to.
    auto failure = ::testing::AssertionFailure()
                   << "scenario " << scenario.id << ", " << walk.failure << "; steps taken:";
    for (const std::string& line : walk.trail) {
        failure << "\n  " << line;
    }
    return failure;
}

}  // namespace korvalt
