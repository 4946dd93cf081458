/*
 * Decides from a snapshot of the scenario whether a required output is present, whether a cube may
 * run, whether it waits for a manual advance and which work mode it belongs to. The tests are
 * mostly tables: each row pairs a key or a cube with its own ScenarioContext and the expected
 * answer. Nothing is shared between rows except constant helpers, so rows can be added or moved
 * freely. The hub context stands for a state with no map loaded, in which few cubes are open.
 */
#include "app/scenario/cube_eligibility.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvalt {
namespace {

// Defaults to a windows cube of the mapPlan family with no mode of its own, so a row names just
// what it varies.
CubeDef makeCube(std::string id, std::string family = "mapPlan",
                 std::optional<WorkMode> mode = std::nullopt) {
    CubeDef c;
    c.id = std::move(id);
    c.family = std::move(family);
    c.mode = mode;
    c.os = {"windows"};
    return c;
}

// Applies the change to a default context and returns it by value, which lets a table row set
// several fields in one expression without touching other rows.
ScenarioContext with(const std::function<void(ScenarioContext&)>& change) {
    ScenarioContext c;
    change(c);
    return c;
}

TEST(CubeEligibilityTest, OutputKeysAreSatisfiedByTheirFlagsAndCounts) {
    struct Case {
        const char* key;
        ScenarioContext context;
        bool expected;
    };
    // Thresholds differ by key: anchors need two, verification points and landmarks one. Some keys
    // need a combination: a map alone is not enough for corridorSession, and courseReady does not
    // stand in for coursePlanReady. A key with no rule is unsatisfied, not an error.
    const std::vector<Case> cases{
        {"georefAnchors", with([](auto& c) { c.georefAnchorCount = 1; }), false},
        {"georefAnchors", with([](auto& c) { c.georefAnchorCount = 2; }), true},
        {"verificationPoints", with([](auto& c) { c.verificationPointCount = 1; }), true},
        {"verificationPoints", ScenarioContext{}, false},
        {"plannedLandmarks", with([](auto& c) { c.plannedLandmarkCount = 1; }), true},
        {"mapNorthAlign", with([](auto& c) { c.mapLoaded = true; }), true},
        {"corridorSession", with([](auto& c) { c.mapLoaded = true; }), false},
        {"mapWindowsSession", with([](auto& c) { c.mapLoaded = c.coursePlanReady = true; }), true},
        {"isomFindByDesc", with([](auto& c) { c.cognitiveDone = true; }), true},
        // A finished test counts for its own cube's output only.
        {"corridorMemory", with([](auto& c) {
             // The isomFindByDesc row above leaves cognitiveDoneOutput unset, and cognitiveDone
             // alone is then enough. Once it is set, it has to equal the key that is asked for.
             c.cognitiveDone = true;
             c.cognitiveDoneOutput = "corridorMemory";
         }),
         true},
        {"corridorMemory", with([](auto& c) {
             c.cognitiveDone = true;
             c.cognitiveDoneOutput = "mapClickSeries";
         }),
         false},
        {"homeRunSession", with([](auto& c) { c.homeRunEligible = true; }), true},
        {"coursePlan", with([](auto& c) { c.courseReady = true; }), false},
        {"unknownKey", kHubScenarioContext, false},
        {"screenMapSession",
         with([](auto& c) { c.mapLoaded = c.cognitiveDone = c.coursePlanReady = true; }), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outputSatisfied(c.key, c.context), c.expected) << c.key;
    }
}

TEST(CubeEligibilityTest, CubesAreEligibleByOsModeAndTheirOwnRule) {
    const auto map = [](auto& c) { c.mapLoaded = true; };
    CubeDef android = makeCube("CQ01");
    // Replaces the windows entry instead of adding to it, so the system is what rules this cube
    // out.
    android.os = {"android"};
    struct Case {
        const char* name;
        CubeDef cube;
        ScenarioContext context;
        bool expected;
    };
    // CP11 is open with zero or one anchor and closes at two, the count that satisfies
    // georefAnchors above. A cube's mode rules it out when the context names a different mode, but
    // not when the context names none.
    const std::vector<Case> cases{
        {"CP11 without anchors", makeCube("CP11"), with(map), true},
        {"CP11 with one anchor", makeCube("CP11"), with([&](auto& c) {
             // The map is loaded in all three CP11 rows, so the anchor count is the sole
             // difference between them.
             map(c);
             c.georefAnchorCount = 1;
         }),
         true},
        {"CP11 with two anchors", makeCube("CP11"), with([&](auto& c) {
             map(c);
             c.georefAnchorCount = 2;
         }),
         false},
        {"gpsFact cube in mapPlan", makeCube("CF05", "gpsFact", WorkMode::gpsFact),
         with([](auto& c) { c.workMode = WorkMode::mapPlan; }), false},
        {"gpsFact cube without a context mode", makeCube("CF05", "gpsFact", WorkMode::gpsFact),
         ScenarioContext{}, true},
        {"CF42 with everything", makeCube("CF42", "gpsFact"), with([&](auto& c) {
             map(c);
             c.memorialTrackReady = true;
         }),
         false},
        {"CF43", makeCube("CF43", "gpsFact"), with(map), false},
        {"CF41 without a map", makeCube("CF41", "gpsFact"), ScenarioContext{}, true},
        {"CF01 while the track is frozen", makeCube("CF01", "gpsFact"),
         with([](auto& c) { c.gpsTrackFrozen = true; }), false},
        {"CF04 without a map", makeCube("CF04", "gpsFact"), ScenarioContext{}, false},
        {"CE03 outside the play stage", makeCube("CE03", "playExport"),
         with([](auto& c) { c.showGate = c.playGate = c.exportGate = true; }), false},
        {"CE03 in the play stage", makeCube("CE03", "playExport"),
         with([](auto& c) { c.inPlayStage = true; }), true},
        {"CE04 with a GPS track and no map", makeCube("CE04", "playExport"),
         with([](auto& c) { c.exportGate = true; }), true},
        {"CP16 without a planned track", makeCube("CP16"), with([&](auto& c) {
             // Map and course plan are both present, which shows that CP16 asks for something
             // beyond these two.
             map(c);
             c.coursePlanReady = true;
         }),
         false},
        {"cognitive cube on another system", android, ScenarioContext{}, false},
        {"hub: CP01", makeCube("CP01"), kHubScenarioContext, true},
        {"hub: CF41", makeCube("CF41", "gpsFact"), kHubScenarioContext, true},
        {"hub: CP05", makeCube("CP05"), kHubScenarioContext, false},
        {"hub: CP02", makeCube("CP02"), kHubScenarioContext, false},
        {"hub: CE01", makeCube("CE01", "playExport"), kHubScenarioContext, false},
    };
    for (const Case& c : cases) {
        // Prints the row's name, since several rows share a cube id.
        EXPECT_EQ(cubeEligibility(c.cube, c.context), c.expected) << c.name;
    }
    for (int i = 1; i <= 10; ++i) {
        // Pads to two digits: 9 gives CQ09 and 10 gives CQ10. The std::string on the right makes
        // the + a string concatenation.
        const std::string id = (i < 10 ? "CQ0" : "CQ") + std::to_string(i);
        EXPECT_TRUE(cubeEligibility(makeCube(id, "cognitiveTest"), kHubScenarioContext)) << id;
    }
}

TEST(CubeEligibilityTest, ManualAdvanceSetAndWorkModeOfACube) {
    EXPECT_TRUE(cubeRequiresManualAdvance("CP01"));
    EXPECT_TRUE(cubeRequiresManualAdvance("CF43"));
    EXPECT_FALSE(cubeRequiresManualAdvance("CP04"));
    EXPECT_FALSE(cubeRequiresManualAdvance("CF05"));
    EXPECT_FALSE(cubeRequiresManualAdvance("CE01"));

    // A mode set on the cube wins, as the last line shows by turning CF05 into mapPlan. Without
    // one, either the id CF05 or the family gpsFact is enough for gpsFact, and a cube with neither
    // falls back to mapPlan.
    EXPECT_EQ(workModeForCube(makeCube("CF05", "landmarks")), WorkMode::gpsFact);
    EXPECT_EQ(workModeForCube(makeCube("CX01", "gpsFact")), WorkMode::gpsFact);
    EXPECT_EQ(workModeForCube(makeCube("CQ03", "cognitiveTest")), WorkMode::mapPlan);
    EXPECT_EQ(workModeForCube(makeCube("CF05", "gpsFact", WorkMode::mapPlan)), WorkMode::mapPlan);
}

}  // namespace
}  // namespace korvalt
