/*
 * Checks how the hub sorts scenarios and cubes under its intents. Each test describes a small
 * catalogue through the fixture, has the registry parse it, and compares the ids or intents that
 * come back. The route tests look at one scenario at a time, the list tests add the system and
 * coach filters, and the last test covers the cube browser, which has rules of its own.
 */
#include "app/hub/hub_intents.h"

#include <gtest/gtest.h>

#include "app/tests/hub/hub_fixture.h"

namespace korvalt {
namespace {

using hubtest::cube;
using hubtest::scenario;

// Collects matches in the order of kHubIntents, so expected lists must follow it too: tests comes
// before fieldWithMap.
std::vector<HubIntent> matchingIntents(const ScenarioDef& s) {
    std::vector<HubIntent> out;
    for (HubIntent i : kHubIntents) {
        if (scenarioMatchesIntent(s, i)) {
            out.push_back(i);
        }
    }
    return out;
}

// Every cube the routes below use, so that the catalogue parses.
std::vector<Json> allCubes() {
    // "cp01" gets the mapPlan family from the fixture, yet its case expects no intent: neither the
    // family nor a mapPlan entry makes up for a lower-case id.
    return {cube("CP01"), cube("CP02"), cube("CQ01"), cube("CF01"),
            cube("CE01"), cube("CE02"), cube("cp01")};
}

struct IntentCase {
    const char* name;
    std::vector<std::string> route;
    std::vector<std::string> entryModes;
    std::string id;
    std::vector<HubIntent> intents;
};

TEST(HubIntentsTest, RoutesMatchTheirIntents) {
    using enum HubIntent;
    // A test cube takes a map-only or GPS-only route out of its usual intent, but a route with map
    // and GPS keeps fieldWithMap beside tests. With no cubes, the entry mode or the scenario id
    // decides.
    const std::vector<IntentCase> cases{
        {"map and quiz is a test only", {"CP01", "CQ01"}, {"mapPlan"}, "S01", {tests}},
        {"GPS with a closing cube navigates without a map",
         {"CF01", "CE01"},
         {"gpsFact"},
         "S01",
         {navNoMap}},
        {"map with a closing cube is home maps", {"CP02", "CE02"}, {"mapPlan"}, "S01", {homeMaps}},
        {"no cubes with a test entry", {}, {"cognitiveTest"}, "S01", {tests}},
        {"no cubes named S31", {}, {"mapPlan"}, "S31", {showPlayCompetition}},
        {"lower-case ids count as nothing", {"cp01"}, {"mapPlan"}, "S01", {}},
        {"map and GPS is field work", {"CP01", "CF01"}, {"mapPlan"}, "S01", {fieldWithMap}},
        {"GPS alone navigates without a map", {"CF01"}, {"gpsFact"}, "S01", {navNoMap}},
        {"GPS and a test is a test only", {"CF01", "CQ01"}, {"gpsFact"}, "S01", {tests}},
        {"map, GPS and a test",
         {"CP01", "CF01", "CQ01"},
         {"mapPlan"},
         "S01",
         {tests, fieldWithMap}},
    };
    for (const IntentCase& c : cases) {
        const ScenarioRegistry r =
            hubtest::registry(allCubes(), {scenario(c.id, c.route, {"windows"}, c.entryModes)});
        EXPECT_EQ(matchingIntents(r.scenarios().front()), c.intents) << c.name;
    }
    const ScenarioRegistry r = hubtest::registry(allCubes(), {scenario("S01", {"CF01", "CE01"})});
    // A closing CE01 ends pureCF, although CF01 with or without it still navigates without a map.
    EXPECT_FALSE(classifyRoute(r.scenarios().front()).pureCF);
    EXPECT_TRUE(classifyRoute(
                    hubtest::registry(allCubes(), {scenario("S01", {"CF01"})}).scenarios().front())
                    .pureCF);
}

TEST(HubIntentsTest, ListsFollowSystemOrderAndTheCoachSet) {
    // Ids are ordered as text, so S10 precedes S2. S3 names no system and stays in the list, while
    // S4, for android alone, drops out.
    const ScenarioRegistry r = hubtest::registry(
        {cube("CP01")}, {scenario("S2", {"CP01"}), scenario("S10", {"CP01"}),
                         scenario("S3", {"CP01"}, {}), scenario("S4", {"CP01"}, {"android"})});
    EXPECT_EQ(hubScenariosForIntent(std::nullopt, HubIntent::homeMaps, r),
              (std::vector<std::string>{"S10", "S2", "S3"}));
    // A coach set that names no scenario of the registry empties every list, whereas nullopt sets
    // no restriction.
    const std::set<std::string> coach{"X"};
    for (HubIntent i : kHubIntents) {
        EXPECT_TRUE(hubScenariosForIntent(coach, i, r).empty()) << hubIntentKey(i);
    }
    EXPECT_EQ(hubScenariosForIntent(std::set<std::string>{"S2"}, HubIntent::homeMaps, r),
              (std::vector<std::string>{"S2"}));
}

// "No map" lists the GPS-only chains and nothing of the other families.
TEST(HubIntentsTest, TheNoMapIntentListsOnlyGpsChains) {
    // S02 and S06 qualify; a map cube rules out S01 and S04, a quiz cube S03 and S05, and S07 has
    // a closing cube but no GPS.
    const ScenarioRegistry r = hubtest::registry(
        allCubes(),
        {scenario("S01", {"CP01", "CE01"}), scenario("S02", {"CF01", "CE01"}),
         scenario("S03", {"CQ01"}), scenario("S04", {"CP01", "CF01"}),
         scenario("S05", {"CF01", "CQ01"}), scenario("S06", {"CF01"}), scenario("S07", {"CE01"})});
    EXPECT_EQ(hubScenariosForIntent(std::nullopt, HubIntent::navNoMap, r),
              (std::vector<std::string>{"S02", "S06"}));
    // S01 is in the coach set but has a map, so only S06 meets both conditions.
    EXPECT_EQ(hubScenariosForIntent(std::set<std::string>{"S01", "S06"}, HubIntent::navNoMap, r),
              (std::vector<std::string>{"S06"}));
}

TEST(HubIntentsTest, CubeBrowserListsByPrefixFamilyAndSystem) {
    // CF09 has a GPS prefix with the map family, so the constructor lists it but neither homeMaps
    // nor navNoMap does. CQ02 names no system and is left out, unlike a scenario with an empty
    // list. CE01 does not appear even in the constructor.
    const ScenarioRegistry r = hubtest::registry(
        {cube("CP02"), cube("CP01"), cube("CF01"), cube("CF09", {"windows"}, "mapPlan"),
         cube("CQ01"), cube("CQ02", {}), cube("CE01")},
        {});
    // Reduces cubes to their ids in the order returned, so the comparisons check sorting as well:
    // CP02 is given before CP01 but comes back after it.
    auto ids = [](const std::vector<CubeDef>& cubes) {
        std::vector<std::string> out;
        for (const CubeDef& c : cubes) {
            out.push_back(c.id);
        }
        return out;
    };
    EXPECT_EQ(ids(hubBrowserCubesForIntent(HubIntent::constructor, r)),
              (std::vector<std::string>{"CF01", "CF09", "CP01", "CP02", "CQ01"}));
    EXPECT_EQ(ids(hubBrowserCubesForIntent(HubIntent::homeMaps, r)),
              (std::vector<std::string>{"CP01", "CP02"}));
    EXPECT_EQ(ids(hubBrowserCubesForIntent(HubIntent::navNoMap, r)),
              (std::vector<std::string>{"CF01"}));
    EXPECT_EQ(ids(hubBrowserCubesForIntent(HubIntent::tests, r)),
              (std::vector<std::string>{"CQ01"}));
}

}  // namespace
}  // namespace korvalt
