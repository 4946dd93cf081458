#include "app/tests/field/field_fixture.h"
#include "core/models/pixel_track.h"

namespace korvalt::field_test {
namespace {

class ScenarioHostingTest : public FieldFixture {
  protected:
    ScenarioHostingTest() { putStandardCatalogue(); }

    // S01 with both of its cubes done, a map and a drawn track.
    FieldController& openCompleteRoute(bool showUsed) {
        ScenarioProgress progress = ScenarioProgress::fresh("S01");
        progress.completedCubes.insert("CP01");
        progress.completedCubes.insert("CP02");
        progress.showUsed = showUsed;
        FieldController& c = open({.scenarioId = "S01"});
        c.setBackgroundFile(writeImageFile());
        c.session().tracks.modeTracks[WorkMode::mapPlan] =
            PixelTrack{PixelTrackSource::manualB, {{10, 10, 0}, {20, 20, 5}}};
        c.session().scenario.progress = progress;
        return c;
    }

    int cubeEnters(const std::string& id) const {
        const auto log = activeLog();
        if (!log) {
            return 0;
        }
        return static_cast<int>(
            std::count_if(log->events.begin(), log->events.end(), [&](const ScenarioLogEvent& e) {
                return e.kind == ScenarioLogEventKind::cubeEnter && e.cubeId == id;
            }));
    }
};

TEST_F(ScenarioHostingTest, ACompleteRouteStaysOpenUntilShowOrPlayWasUsed) {
    FieldController& c = openCompleteRoute(false);
    c.refreshScenarioUi();
    EXPECT_FALSE(c.session().scenario.progress->completed);
    EXPECT_TRUE(ports.dialogs.empty());
}

TEST_F(ScenarioHostingTest, ACompleteRouteWithShowUsedClosesOnceWithItsDialog) {
    FieldController& c = openCompleteRoute(true);
    c.refreshScenarioUi();
    c.refreshScenarioUi();
    EXPECT_TRUE(c.session().scenario.progress->completed);
    ASSERT_EQ(ports.dialogs.size(), 1u);
    EXPECT_EQ(ports.dialogs[0].title, "Scenario complete");
    EXPECT_EQ(ports.dialogs[0].viewLogLabel, "View log");
    ports.dialogAnswers[0](ScenarioCompleteChoice::viewLog);
    ASSERT_EQ(ports.logSheets.size(), 1u);
    EXPECT_EQ(ports.logSheets[0], activeLog()->id());
}

TEST_F(ScenarioHostingTest, TheCloseOfRunMenuMakesPlayCurrentInThePlayStage) {
    FieldController& c = openCompleteRoute(false);
    c.refreshScenarioUi();
    const auto& eligible = c.session().scenario.eligible;
    ASSERT_TRUE(eligible && eligible->playExportMenu);
    ASSERT_EQ(eligible->cubes.size(), 2u);  // CE02 and CE04
    ASSERT_TRUE(c.session().scenario.selectedCube);
    EXPECT_EQ(c.session().scenario.selectedCube->id, "CE02");
    EXPECT_EQ(c.session().scenario.stage, FieldStage::play);
    EXPECT_FALSE(c.canBack());
}

TEST_F(ScenarioHostingTest, AnEmptyOfferWithoutASelectionTakesTheHubEntryCube) {
    // S04 offers a pick between two tests, which the picker never lists.
    FieldController& c = open({.scenarioId = "S04"});
    c.session().scenario.selectedCube = *c.session().scenario.registry->cube("CF04");
    c.refreshScenarioUi();
    ASSERT_TRUE(c.session().scenario.eligible);
    EXPECT_TRUE(c.session().scenario.eligible->cubes.empty());
    ASSERT_TRUE(c.session().scenario.selectedCube);
    EXPECT_EQ(c.session().scenario.selectedCube->id, "CP05");
}

TEST_F(ScenarioHostingTest, AReportCountsOnceAndMarksShowUsed) {
    FieldController& c = open({.scenarioId = "S01"});
    c.noteScenarioAction("CE01");
    c.noteScenarioAction("CE01");
    const auto& completed = c.session().scenario.progress->completedCubes.items();
    EXPECT_EQ(std::count(completed.begin(), completed.end(), "CE01"), 1);
    EXPECT_TRUE(c.session().scenario.progress->showUsed);
    // Saved as it changed.
    EXPECT_TRUE(ScenarioPrefs(fake.preferences).loadProgress()->showUsed);
}

TEST_F(ScenarioHostingTest, ACubeChangeIsLoggedOnce) {
    FieldController& c = open({.scenarioId = "S01"});
    EXPECT_EQ(c.session().scenario.selectedCube->id, "CP01");
    EXPECT_EQ(cubeEnters("CP01"), 1);
    c.setBackgroundFile(writeImageFile());
    runFrames();
    c.refreshScenarioUi();
    c.refreshScenarioUi();
    EXPECT_EQ(cubeEnters("CP01"), 1);
    EXPECT_EQ(c.session().scenario.selectedCube->id, "CP02");
    EXPECT_EQ(cubeEnters("CP02"), 1);
}

TEST_F(ScenarioHostingTest, LoadingAMapReportsTheMapStep) {
    FieldController& c = open({.scenarioId = "S01"});
    c.setBackgroundFile(writeImageFile());
    EXPECT_TRUE(c.session().scenario.progress->completedCubes.contains("CP01"));
    EXPECT_EQ(c.session().scenario.stage, FieldStage::map);
    ASSERT_TRUE(c.tip());
    EXPECT_EQ(*c.tip(), (Pixel{320, 240}));
}

}  // namespace
}  // namespace korvalt::field_test
