/*
 * Checks how the field screen hosts a scenario: when a finished route closes, which cube and stage
 * a refresh selects, how steps and cube entries are recorded, and which state goes when a cube is
 * left. Tests open a screen, put progress, a selection or data straight into its session, refresh,
 * and read the outcome from the session, the fake ports, the preferences or the active log. The
 * refresh reads the session and also rewrites it, so the state has to be in place before the call.
 */
#include "app/services/memorial_store.h"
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
        // Assigned last, because loading the map reports a step of its own; this replaces whatever
        // progress the calls above recorded.
        c.session().scenario.progress = progress;
        return c;
    }

    // Without an active log the count is 0, so a test expecting an entry fails on the number
    // instead of reading an empty optional.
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
    // Both cubes are done and only showUsed is false, so that flag alone keeps the route from
    // closing.
    c.refreshScenarioUi();
    EXPECT_FALSE(c.session().scenario.progress->completed);
    EXPECT_TRUE(ports.dialogs.empty());
}

TEST_F(ScenarioHostingTest, ACompleteRouteWithShowUsedClosesOnceWithItsDialog) {
    FieldController& c = openCompleteRoute(true);
    c.refreshScenarioUi();
    // The second refresh finds the route already completed and must not raise a second dialog.
    c.refreshScenarioUi();
    EXPECT_TRUE(c.session().scenario.progress->completed);
    ASSERT_EQ(ports.dialogs.size(), 1u);
    EXPECT_EQ(ports.dialogs[0].title, "Scenario complete");
    EXPECT_EQ(ports.dialogs[0].viewLogLabel, "View log");
    // Answers the dialog through its stored callback. The log must still be the active one after
    // the route has closed, since the sheet is opened with its id.
    ports.dialogAnswers[0](ScenarioCompleteChoice::viewLog);
    ASSERT_EQ(ports.logSheets.size(), 1u);
    EXPECT_EQ(ports.logSheets[0], activeLog()->id());
}

TEST_F(ScenarioHostingTest, TheCloseOfRunMenuMakesPlayCurrentInThePlayStage) {
    FieldController& c = openCompleteRoute(false);
    c.refreshScenarioUi();
    // A reference into the session, so it shows the offer as the refresh above left it.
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
    // This selection does not outlast the refresh: the offer comes out empty and CP05 takes the
    // place of CF04.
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
    // Reporting the same cube again must leave one entry in the completed list. The report also
    // sets showUsed, the flag a complete route needs before it can close.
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
    // The loaded map completes CP01, which lets the screen move on to CP02. The two refreshes
    // further down stay on CP02 and must add no entry, because entries follow a change of cube and
    // not a refresh.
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
    // Read straight after loading, with no frame run and no refresh asked for: the step is already
    // recorded while the stage is still the map's.
    EXPECT_EQ(c.session().scenario.stage, FieldStage::map);
    ASSERT_TRUE(c.tip());
    EXPECT_EQ(*c.tip(), (Pixel{320, 240}));
}

// State that belongs to one cube goes when the refresh moves on to another cube: CP17's memorial
// track, binds and projected overlay, CF42's collected waypoints, and CF04's placement detached
// from the own position. A refresh that stays on the cube keeps it, and no cube's leaving touches
// another's.
TEST_F(ScenarioHostingTest, LeavingACubeDropsOnlyThatCubesOwnState) {
    struct Case {
        const char* cube;
        bool browsing;  // in the cube browser the refresh keeps the cube the user picked
    };
    // Each cube is tried twice: first with a refresh that moves on to another cube, then with
    // browsing on, where the refresh stays.
    const Case cases[] = {{"CP17", false}, {"CF42", false}, {"CF04", false},
                          {"CP17", true},  {"CF42", true},  {"CF04", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cube) + (c.browsing ? " staying" : " left"));
        FieldLaunch launch{.scenarioId = "S01"};
        launch.cubeBrowser = c.browsing;
        FieldController& f = open(launch);
        // Refers into the screen's session, so it must not be used once the controller is reset at
        // the end of the round.
        auto& m = f.session().memorials;
        m.cp17Track = MemorialTrack{};
        m.binds = {WaypointBind{"w1", {60.0, 30.0}, {100, 400}},
                   WaypointBind{"w2", {60.001, 30.0}, {100, 300}}};
        m.overlay = std::vector<Pixel>{{100, 400}, {100, 300}};
        // The state of all three cubes is filled in every round, so dropping too much shows up as
        // well as dropping too little.
        m.trackWaypoints = {
            MemorialTrackStore::waypointFromMemorialCopy({60, 30}, "mem-a", "A", "a")};
        f.session().pointer.placementDetached = true;
        CubeDef current;
        current.id = c.cube;
        f.session().scenario.selectedCube = current;

        f.refreshScenarioUi();
        ASSERT_TRUE(f.session().scenario.selectedCube);
        EXPECT_EQ(f.session().scenario.selectedCube->id == c.cube, c.browsing);
        // Leaving CP17 makes keeps("CP17") false and the other two true: the binds fall to 0,
        // while the one waypoint and the detached placement stay. With browsing on, it is true for
        // every cube.
        const auto keeps = [&](std::string_view cube) { return c.browsing || c.cube != cube; };
        EXPECT_EQ(m.cp17Track.has_value(), keeps("CP17"));
        EXPECT_EQ(m.binds.size(), keeps("CP17") ? 2u : 0u);
        EXPECT_EQ(m.overlay.has_value(), keeps("CP17"));
        EXPECT_EQ(m.trackWaypoints.size(), keeps("CF42") ? 1u : 0u);
        EXPECT_EQ(f.session().pointer.placementDetached, keeps("CF04"));
        // Ends this screen before the next round opens its own, so no state carries over in it.
        controller.reset();
    }
}

}  // namespace
}  // namespace korvalt::field_test
