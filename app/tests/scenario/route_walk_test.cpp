/*
 * Tests the route walk on small catalogues built from the fixture's JSON helpers. Each test makes
 * a registry from cubes and scenarios, puts an engine on it and walks one or more routes. The
 * routes that can be finished are walked in both styles, some of them with their exact trail.
 * Others are made to fail by a cube with no way on, an offer with no cubes or a step limit that is
 * too low.
 */
#include "app/tests/scenario/route_walk.h"

#include <gtest/gtest.h>

#include "app/scenario/scenario_step_lines.h"
#include "app/tests/scenario/scenario_fixture.h"

namespace korvalt {
namespace {

using namespace fixture;

// Manual-advance cubes (CP02, CP10 to CP18) need Next; CP04, CQ01 and CF05 with outputs are done
// by their outputs in the walk's context; CF05 without an output is reported done by its action;
// CQ05 without an output has no way on.
std::vector<CubeSpec> walkCubes() {
    // The second value is the output that the cube waits for or is done by. A cube used in a
    // scenario below must be listed here: the engine passes over unknown ids without an error, so
    // a walk could complete without ever visiting the missing cube.
    return {{"CP01", "mapImage"},
            {"CP02", "coursePlan"},
            {"CP03", "plannedLandmarks"},
            {"CP04", "plannedTrack"},
            {"CP10", "supportFeatures"},
            {"CP11", "mapNorthAlign"},
            {"CP12", "homeRunSession"},
            {"CP13", "deferredGpsAnchor"},
            {"CP14", "corridorSession"},
            {"CP15", "mapWindowsSession"},
            {"CP16", "markingSession"},
            {"CP17", "memorialTrackOverlay"},
            {"CP18", "markingSession"},
            {"CQ01", "isomQuiz"},
            {"CF05"},
            {"CQ05"},
            {"CQ02"},
            {"CQ03"},
            {"CE01"}};
}

// Each scenario puts one kind of node, or one mix of them, in the way of the walk. `true` as the
// last argument of `parallel` makes a fork of which all heads are open; without it one branch is
// picked first. Other tests look up S-seq, S-opt, S-opt-tail and S-root-pick by id and rely on
// their cubes, so a change to those routes changes the expected trails too.
std::vector<Json> walkableScenarios() {
    return {
        scenario("S-seq",
                 sequence({cube("CP01"), cube("CP02"), cube("CP04"), cube("CQ01"), cube("CP13")})),
        scenario("S-pick",
                 sequence({cube("CP02"), parallel({cube("CP10"), cube("CP11"), cube("CP12")}),
                           cube("CP13")})),
        scenario("S-fork",
                 sequence({cube("CP02"),
                           parallel({cube("CP10"), sequence({cube("CP14"), cube("CP15")})}, true),
                           cube("CP13")})),
        scenario("S-opt", sequence({cube("CP02"), optional(cube("CP16")), cube("CP13"),
                                    optional(sequence({cube("CP17"), cube("CP18")}))})),
        scenario("S-opt-tail", sequence({cube("CP02"), optional(cube("CP16")),
                                         optional(sequence({cube("CP17"), cube("CP18")}))})),
        scenario("S-nonreq", sequence({cube("CP02"), cube("CP03", false), cube("CP13")})),
        scenario(
            "S-nested",
            sequence({cube("CP02"),
                      parallel({cube("CP10"), parallel({cube("CP11"), cube("CP12")}, true)}),
                      parallel({sequence({cube("CP14"), parallel({cube("CP15"), cube("CP16")})}),
                                cube("CP17")},
                               true),
                      cube("CP13")})),
        scenario("S-root-pick", parallel({cube("CP10"), sequence({cube("CP11"), cube("CP12")})})),
        scenario("S-action", sequence({cube("CP02"), cube("CF05")})),
        scenario("S-empty", sequence({})),
    };
}

TEST(RouteWalkTest, EveryNodeKindIsWalkedToTheEndWithinTheStepLimit) {
    const auto reg = registry(walkCubes(), walkableScenarios());
    const ScenarioEngine engine(reg, copyFor(*reg));
    // The two styles take different ways through the same route: where Next offers both a cube and
    // the close, one goes to the cube and the other closes.
    for (const RouteWalkStyle style :
         {RouteWalkStyle::finishEveryStep, RouteWalkStyle::closeWhenOffered}) {
        for (const ScenarioDef& s : reg->scenarios()) {
            const RouteWalkResult walk = walkScenarioRoute(engine, s, routeWalkStepLimit(s), style);
            EXPECT_TRUE(walk.complete) << s.id << ": " << walk.failure;
            // The bound is written out here instead of calling routeWalkStepLimit, so a walk that
            // needs more steps fails even if that function is made more generous.
            EXPECT_LE(walk.steps, 2 * scenarioStepTotal(s) + 1) << s.id;
            // Walks the route a second time through the wrapper, which sets the limit itself and
            // must come to the same verdict.
            EXPECT_TRUE(routeWalkCompletes(engine, s, style));
        }
    }
}

TEST(RouteWalkTest, ClosingTheRunLeavesOutEveryOptionalGroupBehindTheCurrentCube) {
    const auto reg = registry(walkCubes(), walkableScenarios());
    const ScenarioEngine engine(reg, copyFor(*reg));
    struct Case {
        const char* scenario;
        std::vector<std::string> trail;
    };
    const std::vector<Case> cases{
        // Both optional groups behind CP02 go in the one close.
        {"S-opt-tail", {"CP02: close the run"}},
        // The close stops at the required CP13, which the user then finishes; closing again
        // leaves out both cubes of the last optional group.
        {"S-opt", {"CP02: close the run", "CP13: close the run"}},
    };
    for (const Case& c : cases) {
        // Ten steps are more than enough, as the longer of the two trails has two. The id must be
        // one from walkableScenarios, because the lookup is dereferenced without a check.
        const RouteWalkResult walk = walkScenarioRoute(engine, *reg->scenario(c.scenario), 10,
                                                       RouteWalkStyle::closeWhenOffered);
        ASSERT_TRUE(walk.complete) << c.scenario << ": " << walk.failure;
        EXPECT_EQ(walk.trail, c.trail) << c.scenario;
    }
    const RouteWalkResult tail = walkScenarioRoute(engine, *reg->scenario("S-opt-tail"), 10,
                                                   RouteWalkStyle::closeWhenOffered);
    // Left-out cubes are recorded one by one and not as groups: CP17 and CP18 come from a single
    // optional sequence.
    EXPECT_EQ(tail.progress.skippedOptional,
              (InsertionOrderedSet<std::string>{"CP16", "CP17", "CP18"}));
}

// The pick stands at the root of the route, whose path is "r". CP10 is picked and finished, then
// the other branch still follows with CP11 and CP12, which makes four steps in all.
TEST(RouteWalkTest, PickOneTakesTheFirstBranchAsAStepOfItsOwn) {
    const auto reg = registry(walkCubes(), walkableScenarios());
    const ScenarioEngine engine(reg, copyFor(*reg));
    const RouteWalkResult walk = walkScenarioRoute(engine, *reg->scenario("S-root-pick"), 10);
    ASSERT_TRUE(walk.complete) << walk.failure;
    EXPECT_EQ(walk.trail, (std::vector<std::string>{"pick CP10 at r", "CP10: Next to CP11",
                                                    "CP11: Next to CP12", "CP12: close the run"}));
    // The pick is stored as a pair of the path and the picked cube, so the second part is the
    // cube.
    EXPECT_EQ(walk.progress.parallelPicks.entries().front().second, "CP10");
}

// Covers two ways to get stuck, each with the part of the message that names the cube. In the
// first route the walk gets through CP02, then finds that CQ05 has no choices and is not among the
// cubes reported by an action. In the second the fork behind CP02 has no head to offer.
TEST(RouteWalkTest, FailsNamingTheCubeThatCannotMoveOn) {
    struct Case {
        const char* name;
        Json route;
        const char* expected;
    };
    const std::vector<Case> cases{
        // Neither Next nor an action finishes a cube without output outside the manual set.
        {"no way on", sequence({cube("CP02"), cube("CQ05"), cube("CP13")}),
         "cube CQ05 offers no Next choice"},
        // Cognitive cubes are never offered as fork heads.
        {"empty offer", sequence({cube("CP02"), parallel({cube("CQ02"), cube("CQ03")}, true)}),
         "nothing is offered although cube CQ02 is open"},
    };
    for (const Case& c : cases) {
        const auto reg = registry(walkCubes(), {scenario("S", c.route)});
        const ScenarioEngine engine(reg, copyFor(*reg));
        const ScenarioDef& s = *reg->scenario("S");
        const RouteWalkResult walk = walkScenarioRoute(engine, s, routeWalkStepLimit(s));
        EXPECT_FALSE(walk.complete) << c.name;
        // Searches for a part of the message, since the full text starts with the step number.
        EXPECT_NE(walk.failure.find(c.expected), std::string::npos)
            << c.name << ": " << walk.failure;
        // The wrapper must fail as well, and its message must name the scenario, so that a failure
        // in a large catalogue can be traced.
        const auto asserted = routeWalkCompletes(engine, s);
        EXPECT_FALSE(asserted);
        EXPECT_NE(std::string(asserted.message()).find("scenario S"), std::string::npos);
    }
}

// S-seq needs more than two steps. The walk takes two and stops at the check before the third; the
// count goes up only after that check, so it stays at 2.
TEST(RouteWalkTest, StopsAtTheStepLimit) {
    const auto reg = registry(walkCubes(), walkableScenarios());
    const ScenarioEngine engine(reg, copyFor(*reg));
    const RouteWalkResult walk = walkScenarioRoute(engine, *reg->scenario("S-seq"), 2);
    EXPECT_FALSE(walk.complete);
    EXPECT_EQ(walk.steps, 2);
    EXPECT_NE(walk.failure.find("not complete after 2 steps"), std::string::npos);
}

}  // namespace
}  // namespace korvalt
