/*
 * Tests the scenario engine on short routes: what it offers, which Next choices a cube has, how a
 * choice or a step back changes the progress, and when a run counts as complete. Each test builds
 * an Engine around one route, makes a context with chosen outputs present and a progress at some
 * point of the route, then calls the engine. The engine's calls return a new progress, so a test
 * can try several choices from the same starting point. Small helpers build the contexts,
 * progresses and expected choices.
 */
#include "app/scenario/scenario_engine.h"

#include <gtest/gtest.h>

#include "app/tests/scenario/scenario_fixture.h"

namespace korvalt {

// Found by GoogleTest through the namespace of the type, so it has to stay in korvalt and outside
// the unnamed namespace. A skip prints as {-, "Skip", skip}.
void PrintTo(const ScenarioNextChoice& c, std::ostream* os) {
    *os << "{" << c.cubeId.value_or("-") << ", \"" << c.label << "\"" << (c.skip ? ", skip}" : "}");
}

// The one-letter cube names read best in the cases; a namespace of their own keeps them from
// meeting other test files' in a unity batch.
namespace engine_test {
namespace {

using namespace fixture;

// Manual-advance cubes, each with an output of its own so that a test can make one present.
const std::string X = "CP02", Y = "CP13", A = "CP10", B = "CP11", C = "CP12", O = "CP16";
// Runs on android only.
const std::string M = "CP05";
// Done by its output ("plannedTrack") alone, without Next.
const std::string P = "CP04";

// After the id come the output, the systems the cube runs on and its work mode. The outputs belong
// to the flags set in withOutputs, so the two lists have to change together.
std::vector<CubeSpec> engineCubes() {
    return {{X, "coursePlan"},
            {P, "plannedTrack"},
            {Y, "memorialTrack"},
            {A, "supportFeatures"},
            {B, "memoryRecall", {"windows"}, "gpsFact"},
            {C, "markingSession"},
            {O, "memorialTrackOverlay"},
            {M, "plannedTrackFromGps", {"android"}},
            {"CF01"},
            {"CQ01"},
            {"CE01"},
            {"CE02"},
            {"CE03"},
            {"CE04"}};
}

// Starts from an empty context each time, so a later call replaces the earlier outputs and has to
// name them again. It knows X, Y, A, B and C; any other id is ignored without an error, which is
// why tests set the flags for O and P by hand.
ScenarioContext withOutputs(std::initializer_list<std::string> cubes) {
    ScenarioContext c;
    for (const std::string& id : cubes) {
        if (id == X)
            c.coursePlanReady = true;
        if (id == Y)
            c.memorialTrackReady = true;
        if (id == A)
            c.supportFeaturesDone = true;
        if (id == B)
            c.memoryRecallDone = true;
        if (id == C)
            c.markingComplete = true;
    }
    return c;
}

// Keeps the order of the offer, so comparing the result checks the order as well as the cubes.
std::vector<std::string> ids(const std::vector<CubeDef>& cubes) {
    std::vector<std::string> out;
    for (const CubeDef& c : cubes) {
        out.push_back(c.id);
    }
    return out;
}

// Holds a registry with the same route twice, once as "S" for the given systems and once as
// "S-android". The members are initialised in the order of their declaration, and both `engine`
// and `s` are built from `reg`, so `reg` must stay first. `s` refers to the scenario found in that
// registry, which `reg` keeps alive.
struct Engine {
    std::shared_ptr<const ScenarioRegistry> reg;
    ScenarioEngine engine;
    const ScenarioDef& s;

    explicit Engine(const Json& route, const std::vector<std::string>& os = {"windows"})
        : reg(registry(engineCubes(),
                       {scenario("S", route, os), scenario("S-android", route, {"android"})})),
          engine(reg, copyFor(*reg)),
          s(*reg->scenario("S")) {}

    // Dereferences the lookup without a check, so the id has to be one from engineCubes.
    const CubeDef& cube(const std::string& id) const { return *reg->cube(id); }
};

ScenarioProgress fresh() {
    return ScenarioProgress::fresh("S");
}

// Fills in the finished cubes and nothing else: no selection, no picks, nothing reopened. The
// engine has to find the place in the route from these alone.
ScenarioProgress completed(std::initializer_list<std::string> cubes) {
    ScenarioProgress p = fresh();
    for (const std::string& id : cubes) {
        p.completedCubes.insert(id);
    }
    return p;
}

// Neither the close nor the skip names a cube; the flag at the end marks the skip.
const ScenarioNextChoice closeOfRun{std::nullopt, "Show and export", false};
const ScenarioNextChoice skipChoice{std::nullopt, "Skip", true};
// The expected label is "t" and the id, so go(Y) is CP13 with the label "tCP13".
ScenarioNextChoice go(const std::string& id) {
    return {id, "t" + id, false};
}

// Follows one run from the first offer to the menu after the close, changing the context as a
// session would: first no outputs, then X's, then both, then the gates.
TEST(ScenarioEngineTest, TwoStepRouteRunsToTheCloseOfRunMenu) {
    const Engine e(sequence({cube(X), cube(Y)}));
    ScenarioContext ctx = withOutputs({});

    const EligibleCubeResult first = e.engine.eligibleCubes(e.s, fresh(), ctx);
    EXPECT_EQ(ids(first.cubes), std::vector<std::string>{X});
    EXPECT_EQ(first.selected->id, X);
    EXPECT_FALSE(first.promptKey);
    EXPECT_FALSE(first.parallelOpen || first.playExportMenu || first.terminal);

    // X waits for its output before Next shows.
    EXPECT_FALSE(e.engine.canShowNext(e.s, fresh(), ctx, e.cube(X)));
    EXPECT_TRUE(e.engine.manualNextChoices(e.s, fresh(), ctx, e.cube(X)).empty());
    ctx = withOutputs({X});
    EXPECT_TRUE(e.engine.canShowNext(e.s, fresh(), ctx, e.cube(X)));
    const auto choices = e.engine.manualNextChoices(e.s, fresh(), ctx, e.cube(X));
    // Y is required and still open, so there is no close of the run among the choices yet.
    EXPECT_EQ(choices, std::vector<ScenarioNextChoice>{go(Y)});

    const ScenarioProgress afterX =
        e.engine.applyManualNextChoice(e.s, fresh(), ctx, e.cube(X), choices[0]);
    // Next does two things at once: it finishes the current cube and selects the chosen one.
    // Nothing lay between X and Y, so nothing is postponed.
    EXPECT_EQ(afterX.completedCubes, InsertionOrderedSet<std::string>{X});
    EXPECT_EQ(afterX.selectedCubeId, Y);
    EXPECT_TRUE(afterX.postponedCubes.empty());
    EXPECT_EQ(e.engine.eligibleCubes(e.s, afterX, ctx).selected->id, Y);

    ctx = withOutputs({X, Y});
    const auto last = e.engine.manualNextChoices(e.s, afterX, ctx, e.cube(Y));
    EXPECT_EQ(last, std::vector<ScenarioNextChoice>{closeOfRun});
    const ScenarioProgress closed =
        e.engine.applyManualNextChoice(e.s, afterX, ctx, e.cube(Y), last[0]);
    EXPECT_EQ(closed.completedCubes, (InsertionOrderedSet<std::string>{X, Y}));
    EXPECT_TRUE(e.engine.isRouteComplete(e.s, closed, ctx));
    // The index counts the steps already passed, so after two of two it is 2, one beyond the last
    // position.
    EXPECT_EQ(e.engine.stepIndex(e.s, closed, ctx), 2);

    // The gates are opened only now; the route was already complete without them, as they decide
    // what the menu shows.
    ctx.showGate = ctx.playGate = ctx.inPlayStage = ctx.exportGate = true;
    const EligibleCubeResult menu = e.engine.eligibleCubes(e.s, closed, ctx);
    EXPECT_EQ(ids(menu.cubes), (std::vector<std::string>{"CE01", "CE02", "CE04"}));
    EXPECT_TRUE(menu.playExportMenu && menu.terminal);
    EXPECT_FALSE(menu.parallelOpen || menu.selected || menu.promptKey);
    // CE03 is missing from the menu at first and joins it once CE01 or CE02 has been used; either
    // one is enough.
    for (const char* used : {"CE01", "CE02"}) {
        const ScenarioProgress p = ScenarioEngine::markCubeUsed(closed, used);
        EXPECT_EQ(ids(e.engine.eligibleCubes(e.s, p, ctx).cubes),
                  (std::vector<std::string>{"CE01", "CE02", "CE03", "CE04"}))
            << used;
    }
    // The menu keeps only cubes whose gates are open.
    ctx.showGate = false;
    EXPECT_EQ(ids(e.engine.eligibleCubes(e.s, closed, ctx).cubes),
              (std::vector<std::string>{"CE02", "CE04"}));
    // A run marked completed is complete whatever is open.
    ScenarioProgress marked = fresh();
    // Nothing is finished in this progress, so the flag alone makes the run complete.
    marked.completed = true;
    EXPECT_TRUE(e.engine.isRouteComplete(e.s, marked, ctx));
}

// An optional cube shows Next even without its output, because it can be left out; but then the
// skip is its one choice. The way on to Y appears only with the output.
TEST(ScenarioEngineTest, OptionalCubeWithoutItsOutputCanOnlyBeSkipped) {
    const Engine e(sequence({cube(X), optional(cube(O)), cube(Y)}));
    const ScenarioContext ctx = withOutputs({X});
    const ScenarioProgress p = completed({X});
    EXPECT_TRUE(e.engine.canShowNext(e.s, p, ctx, e.cube(O)));
    EXPECT_EQ(e.engine.manualNextChoices(e.s, p, ctx, e.cube(O)),
              std::vector<ScenarioNextChoice>{skipChoice});
    const ScenarioProgress skipped =
        e.engine.applyManualNextChoice(e.s, p, ctx, e.cube(O), skipChoice);
    // A skipped cube is recorded apart from the finished ones, so the progress still tells that it
    // was not done.
    EXPECT_TRUE(skipped.skippedOptional.contains(O));
    EXPECT_FALSE(skipped.completedCubes.contains(O));
    EXPECT_EQ(skipped.selectedCubeId, Y);

    // With its output the optional cube offers the skip and the way on.
    ScenarioContext ready = ctx;
    ready.memorialOverlayReady = true;
    // The skip comes first in the list, so code that wants the way on must look at the kind of
    // choice and not take the first.
    EXPECT_EQ(e.engine.manualNextChoices(e.s, p, ready, e.cube(O)),
              (std::vector<ScenarioNextChoice>{skipChoice, go(Y)}));
}

TEST(ScenarioEngineTest, CloseOfRunChoiceSkipsTheOptionalCubesStillOpen) {
    const Engine e(sequence({cube(X), optional(cube(O))}));
    const ScenarioContext ctx = withOutputs({X});
    // After X only an optional cube is left, so the run may close from X.
    const auto choices = e.engine.manualNextChoices(e.s, fresh(), ctx, e.cube(X));
    // Going on to O and closing are both offered, since no required cube is open behind X.
    EXPECT_EQ(choices, (std::vector<ScenarioNextChoice>{go(O), closeOfRun}));
    const ScenarioProgress closed =
        e.engine.applyManualNextChoice(e.s, fresh(), ctx, e.cube(X), closeOfRun);
    EXPECT_TRUE(closed.skippedOptional.contains(O));
    EXPECT_TRUE(e.engine.isRouteComplete(e.s, closed, ctx));
}

// Each case starts from the cubes in `done`, closes the run at `current` and compares what was
// left out. The current cube itself is finished by the close: in the second case A is completed,
// while O from the same group and B from the next one are skipped.
TEST(ScenarioEngineTest, CloseOfRunChoiceLeavesOutEveryOptionalGroupStillOpen) {
    struct Case {
        const char* name;
        Json route;
        std::vector<std::string> done;
        std::string current;
        bool complete;
        InsertionOrderedSet<std::string> skipped;
    };
    const std::vector<Case> cases{
        {"optional A, optional B, required C done",
         sequence({cube(X), optional(cube(A)), optional(cube(B)), cube(C)}),
         {C},
         X,
         true,
         {A, B}},
        {"from inside the first optional group",
         sequence({optional(sequence({cube(A), cube(O)})), optional(cube(B)), cube(C)}),
         {C},
         A,
         true,
         {O, B}},
        {"a pick among optional cubes behind an optional cube",
         sequence({cube(X), optional(cube(A)), optional(parallel({cube(B), cube(C)}))}),
         {},
         X,
         true,
         {A, B, C}},
        // An open required cube is never left out: the run goes on there.
        {"required C open",
         sequence({cube(X), optional(cube(A)), optional(cube(B)), cube(C)}),
         {},
         X,
         false,
         {A, B}},
    };
    for (const Case& c : cases) {
        const Engine e(c.route);
        // X and A are the cubes that the cases close from, so both need their outputs present to
        // show Next.
        const ScenarioContext ctx = withOutputs({X, A});
        ScenarioProgress p = fresh();
        for (const std::string& id : c.done) {
            p.completedCubes.insert(id);
        }
        const auto choices = e.engine.manualNextChoices(e.s, p, ctx, e.cube(c.current));
        // The close is expected in the last case too, although the required C is still open.
        ASSERT_NE(std::find(choices.begin(), choices.end(), closeOfRun), choices.end()) << c.name;

        const ScenarioProgress closed =
            e.engine.applyManualNextChoice(e.s, p, ctx, e.cube(c.current), closeOfRun);
        EXPECT_TRUE(closed.completedCubes.contains(c.current)) << c.name;
        EXPECT_EQ(closed.skippedOptional, c.skipped) << c.name;
        EXPECT_EQ(e.engine.isRouteComplete(e.s, closed, ctx), c.complete) << c.name;
        const EligibleCubeResult offer = e.engine.eligibleCubes(e.s, closed, ctx);
        // The menu appears just when the route is complete; with C open, the offer leads to C
        // instead.
        EXPECT_EQ(offer.playExportMenu, c.complete) << c.name;
        if (!c.complete) {
            EXPECT_EQ(offer.selected->id, C) << c.name;
        }
    }
}

// P is finished by its output without Next, so going back to it takes more than removing it from
// the finished cubes: the output would finish it again at once. The reopened mark keeps it open
// until the user moves on.
TEST(ScenarioEngineTest, BackOntoAnOptionalCubeDoneByItsOutputOffersItAgain) {
    const Engine e(sequence({cube(X), optional(cube(P)), cube(Y)}));
    ScenarioContext ctx = withOutputs({X});
    // Set by hand because withOutputs does not know P.
    ctx.hasPlannedTrack = true;
    // With its output present the optional cube is passed over on the way forward.
    EXPECT_EQ(e.engine.eligibleCubes(e.s, completed({X}), ctx).selected->id, Y);

    const ScenarioProgress back = e.engine.rewindOneStep(e.s, completed({X, P}), ctx, Y);
    EXPECT_EQ(back.reopenedCubes, InsertionOrderedSet<std::string>{P});
    const EligibleCubeResult offer = e.engine.eligibleCubes(e.s, back, ctx);
    EXPECT_EQ(ids(offer.cubes), std::vector<std::string>{P});
    EXPECT_EQ(offer.selected->id, P);
    // Of the three cubes only X counts as passed, since the reopened P is open again in spite of
    // its output.
    EXPECT_EQ(e.engine.stepIndex(e.s, back, ctx), 1);
    EXPECT_FALSE(e.engine.isRouteComplete(e.s, back, ctx));

    // Next leads through it again, and so does skipping it.
    EXPECT_TRUE(e.engine.canShowNext(e.s, back, ctx, e.cube(P)));
    const auto choices = e.engine.manualNextChoices(e.s, back, ctx, e.cube(P));
    EXPECT_EQ(choices, (std::vector<ScenarioNextChoice>{skipChoice, go(Y)}));
    for (const ScenarioNextChoice& choice : choices) {
        const ScenarioProgress on =
            e.engine.applyManualNextChoice(e.s, back, ctx, e.cube(P), choice);
        // Both ways on have to clear the mark; if it stayed, the next offer would be P again
        // instead of Y.
        EXPECT_TRUE(on.reopenedCubes.empty()) << choice.label;
        EXPECT_EQ(on.selectedCubeId, Y) << choice.label;
        EXPECT_EQ(e.engine.eligibleCubes(e.s, on, ctx).selected->id, Y) << choice.label;
    }
}

// The progress is filled with entries that name X, the cube to go back to, next to entries that
// name A. The step back must remove the first kind and leave the second alone.
TEST(ScenarioEngineTest, RewindReopensThePreviousCube) {
    const Engine e(sequence({cube(M), cube(X), cube(Y)}));
    const ScenarioContext ctx = withOutputs({X});
    ScenarioProgress p = completed({X});
    // Picks are dropped by the cube they name: "r/5" goes because it holds X, while "r/6" with A
    // stays.
    p.parallelPicks.set("r/5", X);
    p.parallelPicks.set("r/6", A);
    p.deferredCubes = {X, A};
    p.postponedCubes = {Y, A};

    // From the first route cube on this system there is no step back (M runs on android only).
    EXPECT_EQ(e.engine.rewindOneStep(e.s, p, ctx, X), p);
    // An id that is not in the route has no previous step, so the progress comes back unchanged.
    EXPECT_EQ(e.engine.rewindOneStep(e.s, p, ctx, "CQ99"), p);

    const ScenarioProgress back = e.engine.rewindOneStep(e.s, p, ctx, Y);
    EXPECT_FALSE(back.completedCubes.contains(X));
    EXPECT_EQ(back.reopenedCubes, InsertionOrderedSet<std::string>{X});
    EXPECT_EQ(back.selectedCubeId, X);
    EXPECT_EQ(back.parallelPicks, (InsertionOrderedMap<std::string, std::string>{{"r/6", A}}));
    EXPECT_EQ(back.deferredCubes, std::vector<std::string>{A});
    // Y, the cube the user steps back from, leaves the postponed list as well.
    EXPECT_EQ(back.postponedCubes, std::vector<std::string>{A});
    // X stays open although its output is present.
    EXPECT_EQ(e.engine.eligibleCubes(e.s, back, ctx).selected->id, X);
    // The index is 1 because M, which does not run on this system, counts as passed; X and Y are
    // open.
    EXPECT_EQ(e.engine.stepIndex(e.s, back, ctx), 1);

    // A finished current cube is reopened too, and the close-of-run flags are cleared.
    const Engine closing(sequence({cube(X), cube("CE01")}));
    // Marking CE01 as used finishes it and sets showUsed, so there is both a finished current cube
    // and a flag to undo.
    ScenarioProgress shown = ScenarioEngine::markCubeUsed(completed({X}), "CE01");
    const ScenarioProgress rewound = closing.engine.rewindOneStep(closing.s, shown, ctx, "CE01");
    EXPECT_TRUE(rewound.completedCubes.empty());
    EXPECT_EQ(rewound.reopenedCubes, (InsertionOrderedSet<std::string>{"CE01", X}));
    EXPECT_FALSE(rewound.showUsed);
}

// CE01, CE02 and CF05 each set a flag of their own besides being finished; CP01 stands for a cube
// that is finished without one.
TEST(ScenarioEngineTest, MarkCubeUsedSetsTheFlagOfItsCube) {
    struct Case {
        const char* cube;
        bool show, play, hunt;
    };
    for (const Case& c : std::vector<Case>{{"CE01", true, false, false},
                                           {"CE02", false, true, false},
                                           {"CF05", false, false, true},
                                           {"CP01", false, false, false}}) {
        ScenarioProgress p = fresh();
        // Reopened beforehand to show that using a cube also clears that mark.
        p.reopenedCubes.insert(c.cube);
        const ScenarioProgress used = ScenarioEngine::markCubeUsed(p, c.cube);
        EXPECT_TRUE(used.completedCubes.contains(c.cube)) << c.cube;
        EXPECT_TRUE(used.reopenedCubes.empty()) << c.cube;
        EXPECT_EQ(used.showUsed, c.show) << c.cube;
        EXPECT_EQ(used.playUsed, c.play) << c.cube;
        EXPECT_EQ(used.huntSearchFinished, c.hunt) << c.cube;
    }
}

// Next is held back only when a cube names an output, requires it and the context lacks it. The
// test starts with all three true and then removes one at a time.
TEST(ScenarioEngineTest, OutputReadyForNextWaitsOnlyForARequiredOutput) {
    CubeDef cube;
    cube.id = "CP02";
    cube.output = "coursePlan";
    EXPECT_FALSE(ScenarioEngine::outputReadyForNext(cube, {}));
    EXPECT_TRUE(ScenarioEngine::outputReadyForNext(cube, withOutputs({X})));
    cube.requiresOutputForNext = false;
    EXPECT_TRUE(ScenarioEngine::outputReadyForNext(cube, {}));
    // With no output named there is nothing to wait for, even though the requirement is switched
    // on again.
    cube.output.reset();
    cube.requiresOutputForNext = true;
    EXPECT_TRUE(ScenarioEngine::outputReadyForNext(cube, {}));
}

// The gate belongs to the cube directly before the first one that runs on android only, in a
// scenario meant for both systems. In the route X, Y, M, A that is Y: X is too early, and A lies
// behind the change of device.
TEST(ScenarioEngineTest, HandoffGateStandsBeforeTheFirstAndroidOnlyCube) {
    const std::vector<std::string> both{"windows", "android"};
    const Engine mid(sequence({cube(X), cube(Y), cube(M), cube(A)}), both);
    EXPECT_TRUE(mid.engine.windowsHandoffGateActive(mid.s, {}, Y));
    EXPECT_FALSE(mid.engine.windowsHandoffGateActive(mid.s, {}, X));
    EXPECT_FALSE(mid.engine.windowsHandoffGateActive(mid.s, {}, A));

    const Engine windowsOnly(sequence({cube(X), cube(Y), cube(M)}));
    const Engine androidFirst(sequence({cube(M), cube(X), cube(Y)}), both);
    // No cube has the gate in either engine: one scenario does not list android at all, and the
    // other begins with M, so no cube stands before it.
    for (const std::string& id : {X, Y, M}) {
        EXPECT_FALSE(windowsOnly.engine.windowsHandoffGateActive(windowsOnly.s, {}, id)) << id;
        EXPECT_FALSE(androidFirst.engine.windowsHandoffGateActive(androidFirst.s, {}, id)) << id;
    }
}

// The registry also holds S-android with the same route. The engine counts this system as windows,
// so that one must be left out.
TEST(ScenarioEngineTest, EligibleScenariosAreThoseForThisSystem) {
    const Engine e(sequence({cube(X)}));
    const auto list = e.engine.eligibleScenarios(kHubScenarioContext);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "S");
    EXPECT_FALSE(e.engine.scenarioSupportedOnOs(*e.reg->scenario("S-android")));
}

// Both kinds of parallel node offer the same three cubes but differ in what comes next. A pick
// selects nothing until the user has chosen a branch, while a fork has all heads open and selects
// one at once.
TEST(ScenarioEngineTest, ParallelOffersPickOneBranchOrEveryForkHead) {
    const Json branches = parallel({cube(A), cube(B), cube(C)});
    const Engine pickOne(sequence({cube(X), branches, cube(Y)}));
    const EligibleCubeResult pick = pickOne.engine.eligibleCubes(pickOne.s, completed({X}), {});
    EXPECT_EQ(ids(pick.cubes), (std::vector<std::string>{A, B, C}));
    EXPECT_EQ(pick.branchCubeIds, (std::vector<std::string>{A, B, C}));
    EXPECT_EQ(pick.promptKey, "pick.parallel.branch");
    // The path numbers the children from 0, so the node behind X is "r/1". The same path later
    // serves as the key of the stored pick.
    EXPECT_EQ(pick.parallelPath, "r/1");
    EXPECT_FALSE(pick.selected || pick.parallelOpen);

    const Engine fork(sequence({cube(X), parallel({cube(A), cube(B), cube(C)}, true), cube(Y)}));
    const EligibleCubeResult open = fork.engine.eligibleCubes(fork.s, completed({X}), {});
    EXPECT_EQ(ids(open.cubes), (std::vector<std::string>{A, B, C}));
    EXPECT_EQ(open.promptKey, "pick.parallel.open");
    EXPECT_EQ(open.parallelPath, "r/1");
    EXPECT_TRUE(open.parallelOpen);
    EXPECT_EQ(open.selected->id, A);

    struct Case {
        const char* name;
        std::optional<std::string> selectedCubeId;
        std::optional<WorkMode> mode;
        std::string expected;
    };
    // B is a GPS-fact cube; A and C run in either mode.
    const std::vector<Case> cases{
        {"stored selection", C, std::nullopt, C},
        {"stored selection wins over the mode", B, WorkMode::mapPlan, B},
        {"first cube of the current mode", std::nullopt, WorkMode::gpsFact, A},
        {"unknown selection", "CQ99", std::nullopt, A}};
    // A stored selection is used when it names an open head, even against the work mode. Otherwise
    // a cube that fits the mode is taken: with gpsFact that is A and not B, as A runs in either
    // mode and comes first. An unknown id such as "CQ99" is passed over and A is taken.
    for (const Case& c : cases) {
        ScenarioProgress p = completed({X});
        p.selectedCubeId = c.selectedCubeId;
        ScenarioContext ctx;
        ctx.workMode = c.mode;
        EXPECT_EQ(fork.engine.eligibleCubes(fork.s, p, ctx).selected->id, c.expected) << c.name;
    }
    // A single open head is offered without a prompt.
    EXPECT_FALSE(fork.engine.eligibleCubes(fork.s, completed({X, A, B}), {}).promptKey);
}

// A pick or a fork offers its map-plan and GPS-fact cubes; a test is never offered there.
TEST(ScenarioEngineTest, PickersOfferMapPlanAndGpsFactCubes) {
    for (const bool fork : {false, true}) {
        SCOPED_TRACE(fork ? "fork" : "pick one");
        // CQ01 stands first on purpose: it has to drop out of both lists while A and CF01 keep
        // their order.
        const Engine e(
            sequence({cube(X), parallel({cube("CQ01"), cube(A), cube("CF01")}, fork), cube(Y)}));
        const EligibleCubeResult offer = e.engine.eligibleCubes(e.s, completed({X}), {});
        EXPECT_EQ(ids(offer.cubes), (std::vector<std::string>{A, "CF01"}));
        EXPECT_EQ(offer.branchCubeIds, (std::vector<std::string>{A, "CF01"}));
    }
}

// Finishing one head leads to the other open one and not past the fork: from A the choice is B
// alone, and Y is offered only from B, the last open head.
TEST(ScenarioEngineTest, ForkHeadsLeadToTheOtherHeadsThenOnward) {
    const Engine e(sequence({cube(X), parallel({cube(A), cube(B)}, true), cube(Y)}));
    ScenarioContext ctx = withOutputs({A, B});
    ScenarioProgress p = completed({X});
    EXPECT_TRUE(e.engine.canShowNext(e.s, p, ctx, e.cube(A)));
    EXPECT_EQ(e.engine.manualNextChoices(e.s, p, ctx, e.cube(A)),
              std::vector<ScenarioNextChoice>{go(B)});
    // Choosing an open head postpones nothing.
    p = e.engine.applyManualNextChoice(e.s, p, ctx, e.cube(A), go(B));
    EXPECT_TRUE(p.postponedCubes.empty());
    EXPECT_EQ(p.selectedCubeId, B);
    EXPECT_EQ(e.engine.manualNextChoices(e.s, p, ctx, e.cube(B)),
              std::vector<ScenarioNextChoice>{go(Y)});
    // While two heads are open neither is the end of the run.
    EXPECT_FALSE(e.engine.shouldShowTerminalPlayExport(e.s, completed({X}), {}, e.cube(A)));
}

// Both C and Y come from the deferred list and are offered together. Choosing Y passes over C,
// which is postponed and so not lost; choosing C, the nearest one, passes over nothing.
TEST(ScenarioEngineTest, JumpingOverForwardStepsPostponesThem) {
    // The deferred branches of an earlier pick stand behind the fork as forward steps.
    const Engine e(sequence({parallel({cube(A), cube(B)}, true)}));
    const ScenarioContext ctx = withOutputs({B});
    ScenarioProgress p = completed({A});
    p.deferredCubes = {C, Y};
    EXPECT_EQ(e.engine.manualNextChoices(e.s, p, ctx, e.cube(B)),
              (std::vector<ScenarioNextChoice>{go(C), go(Y)}));
    const ScenarioProgress jumped = e.engine.applyManualNextChoice(e.s, p, ctx, e.cube(B), go(Y));
    EXPECT_EQ(jumped.postponedCubes, std::vector<std::string>{C});
    const ScenarioProgress next = e.engine.applyManualNextChoice(e.s, p, ctx, e.cube(B), go(C));
    EXPECT_TRUE(next.postponedCubes.empty());
}

// The menu takes the place of Next at the end of a route, so it needs two things: the cube is the
// last open step and has no Next of its own.
TEST(ScenarioEngineTest, TerminalMenuFollowsTheLastCubeWithoutNext) {
    const Engine e(sequence({cube(X), cube(Y)}));
    // Y's output is missing, so it has no Next; it is the last open step.
    EXPECT_TRUE(e.engine.shouldShowTerminalPlayExport(e.s, completed({X}), {}, e.cube(Y)));
    // With its output Y shows Next, which offers the close of the run itself.
    EXPECT_FALSE(
        e.engine.shouldShowTerminalPlayExport(e.s, completed({X}), withOutputs({Y}), e.cube(Y)));
    // With the whole route finished, CE01 is not an open step of it, so the menu does not follow
    // from it here.
    EXPECT_FALSE(e.engine.shouldShowTerminalPlayExport(e.s, completed({X, Y}), {}, e.cube("CE01")));
}

// A cube chosen by Next out of the pick waiting behind the current cube records that pick.
TEST(ScenarioEngineTest, NextIntoAPickRecordsThePick) {
    const Engine e(sequence({cube(X), parallel({cube(A), cube(B), cube(C)}), cube(Y)}));
    ScenarioContext ctx = withOutputs({X});
    const auto choices = e.engine.manualNextChoices(e.s, fresh(), ctx, e.cube(X));
    // The branches themselves are offered, so the user goes straight from X into one without a
    // separate step for the pick.
    EXPECT_EQ(choices, (std::vector<ScenarioNextChoice>{go(A), go(B), go(C)}));

    const ScenarioProgress picked =
        e.engine.applyManualNextChoice(e.s, fresh(), ctx, e.cube(X), go(B));
    EXPECT_EQ(picked.completedCubes, InsertionOrderedSet<std::string>{X});
    EXPECT_EQ(picked.selectedCubeId, B);
    EXPECT_EQ(picked.parallelPicks, (InsertionOrderedMap<std::string, std::string>{{"r/1", B}}));
    // The branches not chosen are kept in route order, so they can follow after B.
    EXPECT_EQ(picked.deferredCubes, (std::vector<std::string>{A, C}));

    const EligibleCubeResult offer = e.engine.eligibleCubes(e.s, picked, ctx);
    EXPECT_EQ(ids(offer.cubes), std::vector<std::string>{B});
    EXPECT_EQ(offer.selected->id, B);
    // B is selected but its output is not there yet, so it waits like any other required cube.
    EXPECT_FALSE(e.engine.canShowNext(e.s, picked, ctx, e.cube(B)));
    ctx = withOutputs({X, B});
    EXPECT_TRUE(e.engine.canShowNext(e.s, picked, ctx, e.cube(B)));
    // The remaining branches follow one by one, A then C, then Y.
    EXPECT_EQ(e.engine.manualNextChoices(e.s, picked, ctx, e.cube(B)),
              std::vector<ScenarioNextChoice>{go(A)});
    // From here each Next is applied to the progress of the one before, and the context gains the
    // output of the cube just reached. Y is offered only when no deferred branch is left.
    const ScenarioProgress onA = e.engine.applyManualNextChoice(e.s, picked, ctx, e.cube(B), go(A));
    ctx = withOutputs({X, B, A});
    EXPECT_EQ(e.engine.manualNextChoices(e.s, onA, ctx, e.cube(A)),
              std::vector<ScenarioNextChoice>{go(C)});
    const ScenarioProgress onC = e.engine.applyManualNextChoice(e.s, onA, ctx, e.cube(A), go(C));
    ctx = withOutputs({X, B, A, C});
    EXPECT_EQ(e.engine.manualNextChoices(e.s, onC, ctx, e.cube(C)),
              std::vector<ScenarioNextChoice>{go(Y)});
}

// A stored progress can name cubes or paths that the route does not have. Such entries must
// neither throw nor change what is offered.
TEST(ScenarioEngineTest, UnknownIdsArePassedOverWithoutError) {
    const Json routeR = sequence({cube(X), parallel({cube(A), cube(B), cube(C)}), cube(Y)});
    const Engine e(routeR);
    ScenarioProgress junk = fresh();
    // The three sets are reached through their addresses, so the loop changes the members of
    // `junk` and not copies.
    for (auto* set : {&junk.completedCubes, &junk.skippedOptional, &junk.reopenedCubes}) {
        set->insert("CX77");
    }
    junk.deferredCubes = {"CX77"};
    junk.postponedCubes = {"CX78"};
    junk.parallelPicks.set("r/9/o", A);
    junk.selectedCubeId = "CX80";
    const ScenarioContext ctx = withOutputs({X});

    // The strongest check of this test: with all the unknown entries in place, the schedule equals
    // that of a fresh progress.
    EXPECT_EQ(buildRouteSchedule(ctx, junk, *e.reg, e.s),
              buildRouteSchedule(ctx, fresh(), *e.reg, e.s));
    EXPECT_EQ(e.engine.eligibleCubes(e.s, junk, ctx).selected->id, X);
    EXPECT_EQ(e.engine.manualNextChoices(e.s, junk, ctx, e.cube(X)),
              (std::vector<ScenarioNextChoice>{go(A), go(B), go(C)}));
    // The pick at r/1 names no open cube: the branches keep their order once one is picked.
    const ScenarioProgress afterX = completed({X});
    ScenarioProgress stalePick = afterX;
    stalePick.parallelPicks.set("r/1", "CX79");
    EXPECT_EQ(e.engine.eligibleCubes(e.s, stalePick, ctx).selected->id, A);

    // A current cube that the schedule does not list: no Next, no choices.
    EXPECT_FALSE(e.engine.canShowNext(e.s, junk, ctx, e.cube(Y)));
    EXPECT_TRUE(e.engine.manualNextChoices(e.s, junk, ctx, e.cube(Y)).empty());
    // Built by hand and not registered, so it is unknown to the registry as well as to the route.
    CubeDef stranger;
    stranger.id = "CP99";
    stranger.os = {"windows"};
    EXPECT_FALSE(e.engine.canShowNext(e.s, junk, ctx, stranger));
    EXPECT_TRUE(e.engine.manualNextChoices(e.s, junk, ctx, stranger).empty());
    EXPECT_FALSE(e.engine.shouldShowTerminalPlayExport(e.s, junk, ctx, stranger));
    EXPECT_EQ(e.engine.rewindOneStep(e.s, junk, ctx, "CP99"), junk);
    // Checks no more than that the call gets through with both the current cube and the chosen one
    // unknown; the result is not looked at.
    EXPECT_NO_THROW(e.engine.applyManualNextChoice(e.s, junk, ctx, stranger, go("CX81")));

    // A route of unknown cubes has nothing open.
    const Engine unknown(sequence({cube("CX01"), parallel({cube("CX02"), cube("CX03")}, true)}));
    EXPECT_TRUE(unknown.engine.isRouteComplete(unknown.s, fresh(), ctx));
    // All three unknown cubes count as passed, which gives 3 on a fresh progress and fits the
    // complete route.
    EXPECT_EQ(unknown.engine.stepIndex(unknown.s, fresh(), ctx), 3);
    EXPECT_TRUE(unknown.engine.eligibleCubes(unknown.s, fresh(), ctx).playExportMenu);
}

}  // namespace
}  // namespace engine_test
}  // namespace korvalt
