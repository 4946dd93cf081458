/*
 * Tests how a scenario's route tree, the user's progress and the available outputs become the
 * ordered list of cubes to offer next. scheduleOf registers a JSON route as scenario "S", builds
 * its schedule and flattens each item to a short text, so most cases simply compare lists of
 * strings. Picks made in a parallel node are stored in the progress by applyParallelPick, and the
 * builder reads them back on the next call. Further tests cover the open heads of a fork, the
 * engine's offer for a picked branch, reopened cubes and the queries on a route's cube ids.
 */
#include "app/scenario/route_schedule.h"

#include <gtest/gtest.h>

#include "app/scenario/scenario_engine.h"
#include "app/tests/scenario/scenario_fixture.h"

namespace korvalt {
namespace {

using namespace fixture;

// Manual-advance cubes: finished only through Next, never by their outputs.
const std::string X = "CP02", A = "CP10", B = "CP11", C = "CP12", Y = "CP13", D = "CP14",
                  E = "CP15";
// Cubes done by their outputs alone: O by "plannedTrack", W by "gpsMetrics".
const std::string O = "CP04", W = "CP07";
// Runs on android only.
const std::string M = "CP05";

// Each entry is an id and a type, with platforms and a mode where needed. CP16 has the same type
// as O, yet the cases below show that the same output finishes O but not CP16, so the type alone
// does not decide this.
std::vector<CubeSpec> scheduleCubes() {
    return {{X, "coursePlan"},
            {A, "supportFeatures"},
            {B, "memoryRecall", {"windows"}, "gpsFact"},
            {C, "markingSession"},
            {Y, "memorialTrack"},
            {D, "corridorSession"},
            {E, "mapWindowsSession"},
            {O, "plannedTrack"},
            {W, "gpsMetrics"},
            {"CP16", "plannedTrack"},
            {M, "plannedTrackFromGps", {"android"}}};
}

// The parallel node is the second child of the root sequence, and children are counted from 0, so
// its path is "r/1". The flag turns it from a pick-one node into a fork.
Json routeR(bool fork = false) {
    return sequence({cube(X), parallel({cube(A), cube(B, true, "gps"), cube(C)}, fork), cube(Y)});
}

// One schedule item as text: "[choice |fork ]cube[:mode][@path][ [options]][ ?]" where "?" marks
// an item that is not required.
std::string text(const RouteScheduleItem& item) {
    // An item flagged as both would show as a choice, since that is tested first.
    std::string out = item.choice ? "choice " : item.forkJoin ? "fork " : "";
    out += item.cubeId;
    if (item.mode) {
        out += ":" + std::string(enumStoredName(*item.mode));
    }
    if (item.parallelPath) {
        out += "@" + *item.parallelPath;
    }
    if (!item.options.empty()) {
        out += " [";
        for (std::size_t i = 0; i < item.options.size(); ++i) {
            out += (i == 0 ? "" : ",") + item.options[i];
        }
        out += "]";
    }
    if (!item.required) {
        out += " ?";
    }
    return out;
}

std::vector<std::string> texts(const RouteSchedule& schedule) {
    std::vector<std::string> out;
    for (const RouteScheduleItem& item : schedule) {
        out.push_back(text(item));
    }
    return out;
}

// The progress belongs to scenario "S", the same id that scheduleOf registers its route under.
ScenarioProgress progressWith(std::initializer_list<std::string> completed) {
    ScenarioProgress p = ScenarioProgress::fresh("S");
    for (const std::string& id : completed) {
        p.completedCubes.insert(id);
    }
    return p;
}

// The default context has no outputs, so unless a test passes its own, cubes count as finished
// through the progress alone.
std::vector<std::string> scheduleOf(const Json& route, const ScenarioProgress& progress,
                                    const ScenarioContext& context = {}) {
    const auto reg = registry(scheduleCubes(), {scenario("S", route)});
    return texts(buildRouteSchedule(context, progress, *reg, *reg->scenario("S")));
}

TEST(RouteScheduleTest, PickOneOffersOneChoiceThenThePickedBranchFirst) {
    // The schedule stops at the first open step: nothing behind X is listed until X is done.
    EXPECT_EQ(scheduleOf(routeR(), progressWith({})), std::vector<std::string>{X});
    EXPECT_EQ(scheduleOf(routeR(), progressWith({X})),
              std::vector<std::string>{"choice " + A + "@r/1 [" + A + "," + B + "," + C + "]"});

    // Picking B does two things: it records B under the node's path and defers the other two
    // options in their order.
    const ScenarioProgress picked = applyParallelPick(progressWith({X}), B, "r/1", {A, B, C});
    EXPECT_EQ(picked.deferredCubes, (std::vector<std::string>{A, C}));
    EXPECT_EQ(picked.parallelPicks, (InsertionOrderedMap<std::string, std::string>{{"r/1", B}}));
    // The deferred branches are already listed by the parallel node, so the picked one leads.
    EXPECT_EQ(scheduleOf(routeR(), picked),
              (std::vector<std::string>{B + ":gpsFact@r/1", A + "@r/1", C + "@r/1"}));

    const auto reg = registry(scheduleCubes(), {scenario("S", routeR())});
    const ScenarioEngine engine(reg, copyFor(*reg));
    // The schedule still lists A and C after the pick, but the engine offers only the picked B and
    // selects it.
    const EligibleCubeResult offer = engine.eligibleCubes(*reg->scenario("S"), picked, {});
    ASSERT_EQ(offer.cubes.size(), 1u);
    EXPECT_EQ(offer.cubes[0].id, B);
    EXPECT_EQ(offer.selected->id, B);

    // Y is reached only after the deferred A and C are done as well, not just the picked B.
    EXPECT_EQ(scheduleOf(routeR(), progressWith({X, A, B, C})), std::vector<std::string>{Y});
}

TEST(RouteScheduleTest, ForkOffersEveryOpenHeadUntilAllBranchesAreDone) {
    // Every fork item repeats the full list of open heads, in branch order.
    const std::string heads = " [" + A + "," + B + "," + C + "]";
    EXPECT_EQ(scheduleOf(routeR(true), progressWith({X})),
              (std::vector<std::string>{"fork " + A + "@r/1" + heads,
                                        "fork " + B + ":gpsFact@r/1" + heads,
                                        "fork " + C + "@r/1" + heads}));

    const auto reg = registry(scheduleCubes(), {scenario("S", routeR(true))});
    // A reference into the registry, so reg has to outlive it.
    const ScenarioDef& s = *reg->scenario("S");
    EXPECT_EQ(forkJoinOpenHeads(buildRouteSchedule({}, progressWith({X}), *reg, s)).size(), 3u);
    const RouteSchedule withB = buildRouteSchedule({}, progressWith({X, B}), *reg, s);
    // Once B is done its branch drops out, both as an item and from the lists that A and C carry.
    const std::string rest = " [" + A + "," + C + "]";
    EXPECT_EQ(texts(forkJoinOpenHeads(withB)),
              (std::vector<std::string>{"fork " + A + "@r/1" + rest, "fork " + C + "@r/1" + rest}));
    // The second argument limits the result to the parallel node with that path, and an unknown
    // path gives an empty list.
    EXPECT_TRUE(forkJoinOpenHeads(withB, std::string("r/9")).empty());
    EXPECT_TRUE(forkJoinOpenHeads(RouteSchedule{}).empty());
    // The join: with every branch done the sequence moves on.
    EXPECT_EQ(scheduleOf(routeR(true), progressWith({X, A, B, C})), std::vector<std::string>{Y});
}

TEST(RouteScheduleTest, RouteShapesAndProgressGiveTheirSchedules) {
    ScenarioContext outputs;
    outputs.hasPlannedTrack = true;  // the outputs of O and CP16
    outputs.hasGpsMetrics = true;    // the output of W

    ScenarioProgress reopened = progressWith({});
    reopened.reopenedCubes.insert(O);
    // With X done and A put off, the route goes on to Y, and A follows at the very end.
    ScenarioProgress postponed = progressWith({X});
    postponed.postponedCubes = {A};
    ScenarioProgress deferred = progressWith({});
    // Of these only C is appended after the route: X is already listed by it, M does not run on
    // this platform, and W is finished by its output.
    deferred.deferredCubes = {C, X, M, W};
    ScenarioProgress postponedHead = progressWith({});
    postponedHead.postponedCubes = {D};
    ScenarioProgress postponedOffAndroid = progressWith({});
    postponedOffAndroid.postponedCubes = {M};
    // A skipped cube is not in completedCubes, so the builder has to look at this set too in order
    // to move on to Y.
    ScenarioProgress skipped = progressWith({});
    skipped.skippedOptional.insert(X);
    // A parallel node that is itself the root has the plain path "r", with no index.
    ScenarioProgress rootPick = applyParallelPick(progressWith({}), A, "r", {A, B});
    EXPECT_EQ(rootPick.parallelPicks, (InsertionOrderedMap<std::string, std::string>{{"r", A}}));

    struct Case {
        const char* name;
        Json route;
        ScenarioProgress progress;
        ScenarioContext context;
        std::vector<std::string> expected;
    };
    // A fork offers one head per branch, so [D, E] shows D and moves to E once D is done or
    // postponed. A choice instead lists the cubes of all branches, here A, D and E. A parallel
    // nested in a fork branch is represented by its first open cube alone, so C is not among the
    // heads. An optional node adds "/o" to the path, as in "r/0/o".
    const std::vector<Case> cases{
        {"fork branch [D, E] heads D",
         sequence({parallel({sequence({cube(D), cube(E)}), cube(A)}, true)}),
         progressWith({}),
         {},
         {"fork " + D + "@r/0 [" + D + "," + A + "]", "fork " + A + "@r/0 [" + D + "," + A + "]"}},
        {"then E",
         sequence({parallel({sequence({cube(D), cube(E)}), cube(A)}, true)}),
         progressWith({D}),
         {},
         {"fork " + E + "@r/0 [" + E + "," + A + "]", "fork " + A + "@r/0 [" + E + "," + A + "]"}},
        {"pick one over sequences offers all their cubes",
         parallel({cube(A), sequence({cube(D), cube(E)})}),
         progressWith({}),
         {},
         {"choice " + A + "@r [" + A + "," + D + "," + E + "]"}},
        {"optional O with its output is passed over",
         sequence({optional(cube(O)), cube(Y)}),
         progressWith({}),
         outputs,
         {Y}},
        {"optional manual-advance cube is kept",
         sequence({optional(cube("CP16")), cube(Y)}),
         progressWith({}),
         outputs,
         {"CP16"}},
        {"skipped optional cube", sequence({cube(X, false), cube(Y)}), skipped, {}, {Y}},
        {"not-required cube with its output is passed over",
         sequence({cube(O, false), cube(Y)}),
         progressWith({}),
         outputs,
         {Y}},
        {"not-required cube without its output",
         sequence({cube(O, false), cube(Y)}),
         progressWith({}),
         {},
         {O + " ?"}},
        {"optional node around two cubes is walked",
         sequence({optional(parallel({cube(A), cube(B)}))}),
         progressWith({}),
         {},
         {"choice " + A + "@r/0/o [" + A + "," + B + "]"}},
        {"reopened cube stays open despite its output",
         sequence({cube(O), cube(Y)}),
         reopened,
         outputs,
         {O}},
        {"output alone finishes a cube",
         sequence({cube(O), cube(Y)}),
         progressWith({}),
         outputs,
         {Y}},
        {"postponed cube comes once at the end",
         sequence({cube(X), cube(A), cube(Y)}),
         postponed,
         {},
         {Y, A}},
        {"postponed cube the route already lists",
         sequence({cube(X), parallel({cube(A), cube(B)}), cube(Y)}),
         postponed,
         {},
         {"choice " + A + "@r/1 [" + A + "," + B + "]"}},
        {"deferred cubes follow the route, once, only open ones on windows",
         sequence({cube(X), cube(Y)}),
         deferred,
         outputs,
         {X, C}},
        {"android cube never listed", sequence({cube(M), cube(Y)}), progressWith({}), {}, {Y}},
        {"optional node around an android cube is passed over",
         sequence({optional(cube(M)), cube(Y)}),
         progressWith({}),
         {},
         {Y}},
        {"postponed android cube", sequence({cube(Y)}), postponedOffAndroid, {}, {Y}},
        {"postponed head of a fork branch hands the branch to its next cube",
         sequence({parallel({sequence({cube(D), cube(E)}), cube(A)}, true)}),
         postponedHead,
         {},
         {"fork " + E + "@r/0 [" + E + "," + A + "]", "fork " + A + "@r/0 [" + E + "," + A + "]",
          D}},
        {"empty route", sequence({}), progressWith({}), {}, {}},
        {"root parallel picked under r",
         parallel({cube(A), cube(B)}),
         rootPick,
         {},
         {A + "@r", B + "@r"}},
        {"nested parallel in a fork branch is not forked again",
         parallel({parallel({cube(A), cube(C)}), cube(Y)}, true),
         progressWith({}),
         {},
         {"fork " + A + "@r [" + A + "," + Y + "]", "fork " + Y + "@r [" + A + "," + Y + "]"}},
    };
    // A fresh registry is built for each case, so the routes cannot affect one another.
    for (const Case& c : cases) {
        EXPECT_EQ(scheduleOf(c.route, c.progress, c.context), c.expected) << c.name;
    }
}

// Going back to an optional cube whose output is already there reopens it; it is offered until
// it is finished again, though an optional cube with its output is otherwise passed over.
TEST(RouteScheduleTest, ReopenedOptionalCubeIsOfferedDespiteItsOutput) {
    ScenarioContext outputs;
    outputs.hasPlannedTrack = true;      // the output of O
    outputs.plannedTrackFromGps = true;  // the output of M
    const auto reopen = [](std::initializer_list<std::string> ids) {
        ScenarioProgress p = progressWith({});
        for (const std::string& id : ids) {
            p.reopenedCubes.insert(id);
        }
        return p;
    };
    // Reopened and then completed: the completion wins although O is still in reopenedCubes, so
    // the route moves on to Y.
    ScenarioProgress finishedAgain = reopen({O});
    finishedAgain.completedCubes.insert(O);
    // Skipping wins over the reopening in the same way.
    ScenarioProgress skippedAgain = reopen({O});
    skippedAgain.skippedOptional.insert(O);

    struct Case {
        const char* name;
        Json route;
        ScenarioProgress progress;
        std::vector<std::string> expected;
    };
    // The "?" depends on the route's shape. In a sequence, O under an optional node is listed
    // without it, while a cube marked as not required has it, and so does an optional branch of a
    // fork. Reopening M does not bring it back, because the platform check still applies.
    const std::vector<Case> cases{
        {"under an optional node", sequence({optional(cube(O)), cube(Y)}), reopen({O}), {O}},
        {"not-required cube node", sequence({cube(O, false), cube(Y)}), reopen({O}), {O + " ?"}},
        {"head of a fork branch",
         parallel({optional(cube(O)), cube(A)}, true),
         reopen({O}),
         {"fork " + O + "@r [" + O + "," + A + "] ?", "fork " + A + "@r [" + O + "," + A + "]"}},
        {"another cube reopened", sequence({optional(cube(O)), cube(Y)}), reopen({A}), {Y}},
        {"finished again", sequence({optional(cube(O)), cube(Y)}), finishedAgain, {Y}},
        {"skipped again", sequence({optional(cube(O)), cube(Y)}), skippedAgain, {Y}},
        {"not for this system", sequence({optional(cube(M)), cube(Y)}), reopen({M}), {Y}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scheduleOf(c.route, c.progress, outputs), c.expected) << c.name;
    }
}

TEST(RouteScheduleTest, ParallelOfOptionalBranchesIsRequiredOnlyByItsMinimum) {
    // With every branch optional, an explicit minimum of 0 makes the whole node optional and both
    // items get the "?". Without that key, or with one mandatory branch such as C, the node stays
    // required, and so does A even though its own node is not.
    Json none = parallel({cube(A, false), optional(cube(C))});
    none["minRequired"] = 0;
    const Json one = parallel({cube(A, false), optional(cube(C))});
    const Json mixed = parallel({cube(A, false), cube(C)});
    const ScenarioProgress pickA = applyParallelPick(progressWith({}), A, "r", {A, C});
    EXPECT_EQ(scheduleOf(none, pickA), (std::vector<std::string>{A + "@r ?", C + "@r ?"}));
    EXPECT_EQ(scheduleOf(one, pickA), (std::vector<std::string>{A + "@r", C + "@r"}));
    EXPECT_EQ(scheduleOf(mixed, pickA), (std::vector<std::string>{A + "@r", C + "@r"}));
}

TEST(RouteScheduleTest, ApplyParallelPickDefersOnlyOpenOtherOptions) {
    // Of the options A to E, B is the pick, A is done, C was skipped and D is already deferred, so
    // only E is added. D keeps its place and is not listed twice.
    ScenarioProgress p = progressWith({A});
    p.skippedOptional.insert(C);
    p.deferredCubes = {D};
    // An earlier pick under the same path, which the new one must replace rather than stand
    // beside.
    p.parallelPicks.set("r/1", A);
    const ScenarioProgress out = applyParallelPick(p, B, "r/1", {A, B, C, D, E});
    EXPECT_EQ(out.deferredCubes, (std::vector<std::string>{D, E}));
    EXPECT_EQ(out.parallelPicks, (InsertionOrderedMap<std::string, std::string>{{"r/1", B}}));
    EXPECT_EQ(out.completedCubes, p.completedCubes);
    // Compares addresses: find returns a pointer to the value held inside the map's own entries.
    EXPECT_EQ(p.parallelPicks.find("r/1"),
              &p.parallelPicks.entries()[0].second);  // unchanged input
}

TEST(RouteScheduleTest, RouteCubeIdsAndOptionalMembership) {
    const RouteNodePtr route = RouteNode::fromJson(sequence(
        {cube(X), optional(sequence({cube(A), parallel({cube(B), cube(X)})})), cube(C, false)}));
    // The ids come in the order the tree is walked, depth first, and repeats are kept, so X
    // appears twice. A caller that needs unique ids has to filter them.
    EXPECT_EQ(collectRouteCubeIds(*route), (std::vector<std::string>{X, A, B, X, C}));
    // The optional node counts at any depth: A is under it through a sequence, and B one level
    // further down.
    EXPECT_TRUE(cubeIsOptionalInRoute(*route, A));
    EXPECT_TRUE(cubeIsOptionalInRoute(*route, X));   // one of its two nodes is under the optional
    EXPECT_FALSE(cubeIsOptionalInRoute(*route, C));  // merely not required
    // Y is not in the route at all, which gives false rather than an error.
    EXPECT_FALSE(cubeIsOptionalInRoute(*route, Y));
}

}  // namespace
}  // namespace korvalt
