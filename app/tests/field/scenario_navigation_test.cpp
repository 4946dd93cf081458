/*
 * Drives a FieldController through the cubes of a scenario and checks which moves it permits and
 * what each move leaves behind. A test opens a scenario from the fixture's catalogue, arranges the
 * session by writing to it directly, makes a move, and reads the outcome from the session, from
 * the calls the fake ports recorded or from the stored preferences. Where a move leaves work for
 * later, runFrames() stands between it and the checks that depend on it. Tests that run several
 * cases in a loop drop the controller at the end of each, before the ports it was built on are
 * replaced.
 */
#include "app/scenario/cognitive_stub_session.h"
#include "app/scenario/scenario_prefs.h"
#include "app/services/memorial_store.h"
#include "app/tests/field/field_fixture.h"

namespace korvalt::field_test {
namespace {

class ScenarioNavigationTest : public FieldFixture {
  protected:
    // Runs before each test body, so a test that needs a cube or a branch of its own can put
    // another catalogue in place before it calls open().
    ScenarioNavigationTest() { putStandardCatalogue(); }

    // The lookup is dereferenced without a check, so `id` must name a cube that the open
    // scenario's registry holds.
    const CubeDef& cubeOf(FieldController& c, const std::string& id) {
        return *c.session().scenario.registry->cube(id);
    }
};

// A mark with both a GPS position and a pixel. The longitude and the pixel's y are fixed, so two
// marks differ only in what the caller passes, as (60.0, 10) and (60.01, 300) do below.
MapEntity placedFromGps(double lat, double x) {
    MapEntity m;
    m.gps = {lat, 30.0};
    m.pixel = Pixel{x, 100};
    m.gpsFixedFromGpsMode = true;
    return m;
}

// The gate is asked about the row's cube directly, whichever cube the run stands on, so a row
// needs only the state its gate reads and not a walk up to that cube.
TEST_F(ScenarioNavigationTest, TheNextGateOfEachCube) {
    struct Case {
        const char* name;
        const char* cube;
        std::function<void(FieldController&)> arrange;
        bool allowed;
    };
    auto map = [this](FieldController& c) { c.setBackgroundFile(writeImageFile()); };
    // Returns the arranging step rather than doing it. The scores and the flag are captured by
    // value because the row runs long after this call has returned. The stub is started and
    // stopped in each CQ01 row, so these rows differ only in scores and skipping: 95, 80, 91 is
    // refused, and the same scores pass once mastery is skipped.
    auto cq01 = [](std::vector<double> scores, bool skipped) {
        return [scores, skipped](FieldController& c) {
            auto& cog = c.session().cognitive;
            cog.stub = std::make_unique<CognitiveStubSession>("CQ01");
            cog.stub->start();
            cog.stub->stop();
            cog.cq01MasteryScores = scores;
            cog.cq01MasterySkipped = skipped;
        };
    };
    // The refusals sit beside permitted cases that differ in one thing: a map, a second anchor,
    // one score or the skip flag. The last row arranges nothing and still expects true, which pins
    // that a cube without a rule of its own is open.
    const std::vector<Case> cases{
        {"CP01 without a map", "CP01", [](FieldController&) {}, false},
        {"CP01 with a map", "CP01", map, true},
        {"CF04 with one anchor", "CF04",
         [](FieldController& c) { c.session().course.course.start = placedFromGps(60.0, 10); },
         false},
        {"CF04 with two anchors", "CF04",
         [](FieldController& c) {
             c.session().course.course.start = placedFromGps(60.0, 10);
             c.session().course.course.finish = placedFromGps(60.01, 300);
         },
         true},
        {"CF43 never, even with a map", "CF43", map, false},
        {"CQ01 mastered", "CQ01", cq01({95, 92, 91}, false), true},
        {"CQ01 not mastered", "CQ01", cq01({95, 80, 91}, false), false},
        {"CQ01 mastery skipped", "CQ01", cq01({95, 80, 91}, true), true},
        {"a cube the table does not list", "CP05", [](FieldController&) {}, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        ports = FakeFieldPorts{};
        FieldController& c = open({.scenarioId = "S01"});
        t.arrange(c);
        EXPECT_EQ(c.canAdvanceManualStep(cubeOf(c, t.cube)), t.allowed);
        // The controller goes while the ports it was built with are still in place; the next pass
        // assigns new ones.
        controller.reset();
    }
}

TEST_F(ScenarioNavigationTest, NextWithOneChoiceTakesItWithoutAPicker) {
    FieldController& c = open({.scenarioId = "S01"});
    c.setBackgroundFile(writeImageFile());
    runFrames();
    ASSERT_EQ(c.session().scenario.selectedCube->id, "CP02");
    // A start and a finish control in the analysis course are what this test supplies to open the
    // gate of CP02; canNext() confirms it before the move.
    c.session().course.analysisCourse.start = Pixel{10, 10};
    AnalysisControl finish;
    finish.pixel = {50, 50};
    finish.isFinish = true;
    c.session().course.analysisCourse.controls.push_back(finish);
    ASSERT_TRUE(c.canNext());
    c.onNext();
    EXPECT_TRUE(ports.nextPickers.empty());
    EXPECT_TRUE(c.session().scenario.progress->completedCubes.contains("CP02"));
}

// Leaving the memorial-place cube with Next drops the place being made there.
TEST_F(ScenarioNavigationTest, NextFromTheMemorialCubeClearsItsDraft) {
    // The standard cubes are extended rather than replaced, because the sequence also needs CP01
    // as the cube to land on after CF41.
    std::vector<CubeSpec> cubes = standardCubes();
    cubes.push_back({.id = "CF41", .stage = "track"});
    putCatalogue(cubes, {scenario("S08", sequence({cube("CF41"), cube("CP01")}))});
    FieldController& c = open({.scenarioId = "S08"});
    runFrames();
    ASSERT_EQ(c.session().scenario.selectedCube->id, "CF41");
    c.session().memorials.draft = std::make_unique<MemorialDraft>();
    c.session().memorials.draft->photoBytes = "jpeg";
    ASSERT_TRUE(c.canNext());
    c.onNext();
    runFrames();
    EXPECT_EQ(c.session().memorials.draft, nullptr);
    EXPECT_EQ(c.session().scenario.selectedCube->id, "CP01");
}

// Back and Next store the run's progress as they change it, so a run cut short (the program
// killed, the battery gone) goes on from the cube it was on.
TEST_F(ScenarioNavigationTest, BackAndNextStoreTheProgressAtOnce) {
    // Reads the same preferences the controller was given, so loadProgress() shows what was stored
    // and not what the session holds in memory.
    const ScenarioPrefs prefs(fake.preferences);
    FieldController& c = open({.scenarioId = "S01"});
    c.setBackgroundFile(writeImageFile());
    runFrames();
    ASSERT_EQ(c.session().scenario.selectedCube->id, "CP02");

    // Back reopens the cube it returns to: CP01 must be gone from the completed cubes, and gone
    // from the stored copy too, before Next completes it again.
    c.onBack();
    runFrames();
    ASSERT_EQ(c.session().scenario.selectedCube->id, "CP01");
    auto stored = prefs.loadProgress();
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->completedCubes.contains("CP01"));
    // The whole progress is compared, so a field changed in the session but not stored fails here
    // even if the completed cubes agree.
    EXPECT_EQ(stored, c.session().scenario.progress);

    // The map loaded at the start is still there, so the gate of CP01 is open again with nothing
    // more to arrange.
    ASSERT_TRUE(c.canNext());
    c.onNext();
    runFrames();
    stored = prefs.loadProgress();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->completedCubes.contains("CP01"));
    EXPECT_EQ(stored, c.session().scenario.progress);
}

TEST_F(ScenarioNavigationTest, BackOnTheFirstCubeKeepsIt) {
    FieldController& c = open({.scenarioId = "S01"});
    ASSERT_EQ(c.session().scenario.selectedCube->id, "CP01");
    EXPECT_FALSE(c.canBack());
    // Called although canBack() is false: the call itself must hold the first cube, whatever the
    // state of the button.
    c.onBack();
    EXPECT_EQ(c.session().scenario.selectedCube->id, "CP01");
}

// The fork is open, yet no picker is offered: that depends on which cubes the branches hold, not
// on parallelOpen alone.
TEST_F(ScenarioNavigationTest, AForkOfOneMapCubeAndOneTestOffersNoParal) {
    FieldController& c = open({.scenarioId = "S05"});
    ASSERT_TRUE(c.session().scenario.eligible);
    EXPECT_TRUE(c.session().scenario.eligible->parallelOpen);
    EXPECT_FALSE(c.processSelectable());
    EXPECT_FALSE(c.topBarModel().showParal);
}

// The picker behind the cube code offers the map cube and the GPS cube of a pick or a fork, and
// never the test beside them; the GPS cube picked becomes the current cube.
TEST_F(ScenarioNavigationTest, ThePickerOffersMapAndGpsCubesAndNoTest) {
    // The test comes first among the branches, so leaving it out cannot come from merely cutting
    // the end of the list. The two scenarios differ only in the fork flag.
    const auto branches = [](bool fork) {
        return parallel({cube("CQ01"), cube("CP05"), cube("CF04")}, fork);
    };
    putCatalogue(standardCubes(), {scenario("S09", branches(false), "CP05"),
                                   scenario("S10", branches(true), "CP05")});
    for (const bool fork : {false, true}) {
        SCOPED_TRACE(fork ? "fork" : "pick one");
        ScenarioPrefs(fake.preferences).saveProgress(std::nullopt);  // each case from its start
        ports = FakeFieldPorts{};
        FieldController& c = open({.scenarioId = fork ? "S10" : "S09"});
        ASSERT_TRUE(c.session().scenario.eligible);
        EXPECT_EQ(c.session().scenario.eligible->parallelOpen, fork);
        ASSERT_TRUE(c.processSelectable());
        EXPECT_TRUE(c.topBarModel().showParal);

        c.onProcessPicker();
        ASSERT_EQ(ports.cubePickers.size(), 1u);
        std::vector<std::string> offered;
        for (const CubeDef& cube : ports.cubePickers[0].cubes) {
            offered.push_back(cube.id);
        }
        // Compared as a list, so the order of the branches counts as well as the absence of CQ01.
        EXPECT_EQ(offered, (std::vector<std::string>{"CP05", "CF04"}));
        ports.cubeAnswers[0]("CF04");
        runFrames();
        ASSERT_TRUE(c.session().scenario.selectedCube);
        EXPECT_EQ(c.session().scenario.selectedCube->id, "CF04");
        // The pick is stored at once: the run comes back to the branch it chose.
        const auto stored = ScenarioPrefs(fake.preferences).loadProgress();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored, c.session().scenario.progress);
        // Dropped before the next pass clears the stored progress, so that no controller of the
        // earlier case is left to store its own after that.
        controller.reset();
    }
}

TEST_F(ScenarioNavigationTest, TheBrowserLabelCountsTheChain) {
    FieldController& c = open({.scenarioId = "S01", .cubeBrowser = true});
    auto& browser = c.session().scenario.cubeBrowserProgress;
    browser.reset();
    EXPECT_EQ(c.browserLabel(), "Browser");
    // The count is the chain plus the current cube: two and one make 3. Without a current cube the
    // label shows a dash and counts the chain alone, 2.
    browser = CubeBrowserProgress{.chain = {"CP01", "CP02"}, .currentCubeId = "CP12"};
    EXPECT_EQ(c.browserLabel(), "Browser: CP12 (3)");
    browser->currentCubeId.reset();
    EXPECT_EQ(c.browserLabel(), "Browser: \u2014 (2)");
}

TEST_F(ScenarioNavigationTest, BrowserBackWithNothingLeftLeavesTheScreen) {
    FieldController& c = open({.scenarioId = "S01", .cubeBrowser = true});
    // Opened without an entry cube: the picker over the root cubes waits.
    ASSERT_EQ(ports.cubePickers.size(), 1u);
    EXPECT_EQ(ports.cubePickers[0].prompt, "First cube");
    // Closing the picker without a choice leaves no cube selected and no step to undo, so Back can
    // only pop the screen.
    ports.cubeAnswers[0](std::nullopt);
    EXPECT_FALSE(c.session().scenario.selectedCube);
    c.onBack();
    EXPECT_EQ(ports.pops, 1);
}

// Builds the controller by hand instead of through open(), so that the pace and browser start can
// finish before init() is even called. The entry cube has to wait for the catalogue and still be
// opened once it arrives.
TEST_F(ScenarioNavigationTest, ThePaceBeforeTheCatalogueStillOpensTheEntryCube) {
    controller = std::make_unique<FieldController>(
        fake.services(), ports,
        FieldLaunch{.scenarioId = "S01", .entryCubeId = "CP12", .cubeBrowser = true});
    controller->initPaceAndBrowser();
    runFrames();  // the pace is in; the catalogue is not
    EXPECT_FALSE(controller->session().scenario.selectedCube);
    controller->init();
    runFrames();
    ASSERT_TRUE(controller->session().scenario.selectedCube);
    EXPECT_EQ(controller->session().scenario.selectedCube->id, "CP12");
    EXPECT_EQ(controller->session().scenario.cubeBrowserProgress->currentCubeId, "CP12");
    // An entry cube was given, so the picker over the root cubes must not appear, even though the
    // browser started before the cube could be opened.
    EXPECT_TRUE(ports.cubePickers.empty());
    EXPECT_EQ(controller->topBarModel().paceLabel, "V=1.00");
}

}  // namespace
}  // namespace korvalt::field_test
