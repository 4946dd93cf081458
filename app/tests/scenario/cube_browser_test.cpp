#include "app/scenario/cube_browser.h"

#include <gtest/gtest.h>

#include "app/tests/scenario/scenario_fixture.h"

namespace korvalt {
namespace {

using namespace fixture;

// Every cube the browser knows, a close-of-run cube, one it does not know and one for android.
std::shared_ptr<const ScenarioRegistry> browserRegistry() {
    std::vector<CubeSpec> cubes;
    for (const char* id : {"CQ10", "CP01", "CP02", "CP03", "CP04", "CP05", "CP06", "CP07", "CP09",
                           "CP10", "CP11", "CP12", "CP13", "CP14", "CP15", "CP16", "CP17", "CP18",
                           "CF01", "CF04", "CF05", "CF41", "CF42", "CF43", "CQ01", "CQ02", "CQ03",
                           "CQ04", "CQ05", "CQ06", "CQ07", "CQ08", "CQ09", "CE01", "CX01"}) {
        cubes.push_back({id});
    }
    cubes.push_back({"CQ11", std::nullopt, {"android"}});
    return registry(cubes, {});
}

std::vector<std::string> candidateIds(const ScenarioContext& context,
                                      const CubeBrowserProgress& browser) {
    std::vector<std::string> out;
    for (const CubeDef& cube : browserCandidates(context, browser, *browserRegistry())) {
        out.push_back(cube.id);
    }
    return out;
}

bool offered(const std::string& id, const ScenarioContext& context,
             const CubeBrowserProgress& browser) {
    const auto ids = candidateIds(context, browser);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(CubeBrowserTest, WithoutAMapTheCubesWithoutNeedsAreOfferedSortedById) {
    // CF42 needs nothing but is never eligible; CX01 is unknown to the browser; CE01 closes runs.
    EXPECT_EQ(candidateIds({}, {}),
              (std::vector<std::string>{"CF01", "CF41", "CP01", "CQ01", "CQ02", "CQ03", "CQ04",
                                        "CQ05", "CQ06", "CQ07", "CQ08", "CQ09", "CQ10"}));
    // A loaded map in the session counts as much as a closed CP01; the close-of-run cube is never
    // offered even with every gate open.
    ScenarioContext everything;
    everything.mapLoaded = everything.showGate = everything.inPlayStage = true;
    EXPECT_FALSE(offered("CE01", everything, {}));
    EXPECT_TRUE(offered("CP13", everything, {}));
}

TEST(CubeBrowserTest, ProductsOfClosedCubesOpenTheirFollowers) {
    const CubeBrowserProgress afterMap = browserCloseCurrent({}, "CP01");
    EXPECT_TRUE(browserAvailableArtifacts({}, afterMap).contains("mapImage"));
    // CP02 passes its needs but its eligibility still asks for a loaded map.
    EXPECT_FALSE(offered("CP02", {}, afterMap));
    ScenarioContext map;
    map.mapLoaded = true;
    EXPECT_TRUE(offered("CP02", map, afterMap));
    EXPECT_FALSE(offered("CP01", map, afterMap));

    struct Case {
        const char* name;
        std::set<std::string, std::less<>> soft;
        bool expected;
    };
    const std::vector<Case> memoryRecall{
        {"map only", {"mapImage"}, false},
        {"map and course", {"mapImage", "coursePlan"}, true},
        {"map and landmarks", {"mapImage", "plannedLandmarks"}, true},
    };
    // CP09's own eligibility asks for a loaded map and a course, which also makes "mapImage"
    // available; "coursePlan" comes from the session only with `coursePlanReady`.
    ScenarioContext course = map;
    course.courseReady = true;
    for (const Case& c : memoryRecall) {
        EXPECT_EQ(offered("CP09", course, {.softOutputs = c.soft}), c.expected) << c.name;
    }
    // Products in the session count too.
    ScenarioContext landmarks = course;
    landmarks.plannedLandmarkCount = 1;
    EXPECT_TRUE(offered("CP09", landmarks, {}));
}

TEST(CubeBrowserTest, UsedCubesAreNeverOfferedAgain) {
    CubeBrowserProgress browser{.chain = {"CQ01"}, .currentCubeId = "CQ02"};
    EXPECT_FALSE(offered("CQ01", {}, browser));
    EXPECT_FALSE(offered("CQ02", {}, browser));
    EXPECT_TRUE(offered("CQ03", {}, browser));
}

TEST(CubeBrowserTest, ClosingACubeChainsItAndKeepsItsProduct) {
    CubeBrowserProgress browser{.currentCubeId = "CP16"};
    browser = browserCloseCurrent(browser, "CP16");
    EXPECT_FALSE(browser.currentCubeId);
    browser = browserCloseCurrent(browser, "CP18");
    EXPECT_EQ(browser.chain, (std::vector<std::string>{"CP16", "CP18"}));
    EXPECT_EQ(browser.softOutputs, (std::set<std::string, std::less<>>{"markingSession"}));
    browser = browserCloseCurrent(browser, "CX01");
    EXPECT_EQ(browser.chain.back(), "CX01");
    EXPECT_EQ(browser.softOutputs.size(), 1u);
    EXPECT_EQ(browserProductKey("CF05"), "verificationPoints");
    EXPECT_FALSE(browserProductKey("CE01"));
}

}  // namespace
}  // namespace korvalt
