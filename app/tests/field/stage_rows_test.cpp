/*
 * Checks the rows of commands that the stages offer: their labels, which are enabled or selected,
 * and what their taps do. The tests select a cube, put modes, tracks and test sessions straight
 * into the field session, build a row with stageActions and tap its entries, while a spy notes the
 * commands reached, in order. A row's labels and flags are those of the moment it was built, so it
 * is built again after a change. The last test gathers rows from many states and compares them
 * with the keys the catalogue check accepts.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/scenario/cube_action_keys.h"
#include "app/scenario/home_run_session.h"
#include "app/scenario/map_click_session.h"
#include "app/scenario/map_fragment_session.h"
#include "app/scenario/map_north_align_session.h"
#include "app/scenario/marking_session.h"
#include "app/scenario/shipped_asset_contract.h"
#include "app/tests/field/field_fixture.h"

namespace korvalt::field_test {
namespace {

std::vector<std::string> labels(const std::vector<FieldAction>& row) {
    std::vector<std::string> out;
    for (const FieldAction& a : row) {
        out.push_back(a.label);
    }
    return out;
}

// Returns a reference into row, so row must outlive its use. A missing label is recorded as a
// failure and answered with an empty static action, which lets the caller read on without a null
// check.
const FieldAction& find(const std::vector<FieldAction>& row, std::string_view label) {
    for (const FieldAction& a : row) {
        if (a.label == label) {
            return a;
        }
    }
    ADD_FAILURE() << "no command " << label;
    static const FieldAction none;
    return none;
}

class StageRowsTest : public FieldFixture {
  protected:
    // The catalogue is put in place before S01 is opened from it. The spy writes into this
    // fixture's reached, so tests can compare the order of taps.
    StageRowsTest() {
        putStandardCatalogue();
        c = &open({.scenarioId = "S01"});
        c->setTapSpy([this](std::string_view command) { reached.emplace_back(command); });
    }

    FieldSession& s() { return c->session(); }
    // The rows read only the cube's id.
    void select(const std::string& id) {
        // A bare definition and not one from the registry, so a test can select an id whether or
        // not S01 lists it.
        CubeDef cube;
        cube.id = id;
        s().scenario.selectedCube = cube;
    }
    // A map image with a one-point map-plan track: Show and Play can work.
    void withPlayableTrack() {
        c->setBackgroundFile(writeImageFile());
        s().tracks.modeTracks[WorkMode::mapPlan] =
            PixelTrack{PixelTrackSource::manualB, {{1, 1, 0}}};
    }
    // The only target lies 5 px along a 100 px line. Once the session is moving, a single tick of
    // 5.0 reaches it and returns true, which leaves the session waiting for a mark.
    void putMarkingAwaitingAMark() {
        s().modes.marking = std::make_unique<MarkingSession>(
            MarkingDerived{.trackLengthPx = 100, .klMPerPx = 1, .rpPx = 10}, false,
            std::vector<MarkingTarget>{{"finish", {5, 0}, 5.0, std::nullopt}},
            std::vector<Pixel>{{0, 0}, {100, 0}});
        s().modes.marking->setMoving(true);
        ASSERT_TRUE(s().modes.marking->tick(5.0));
    }

    FieldController* c = nullptr;
    std::vector<std::string> reached;
};

TEST_F(StageRowsTest, MapStageOfCp11WithoutASessionInEitherLanguage) {
    select("CP11");
    EXPECT_EQ(labels(c->stageActions(FieldStage::map)),
              (std::vector<std::string>{"Rotate left", "Angle = 1deg"}));
    s().scenario.lang = HelpLang::ru;
    EXPECT_EQ(labels(c->stageActions(FieldStage::map)),
              (std::vector<std::string>{"Вращать влево", "Угол = 1градус"}));

    // With a session and a pivot of its own: Pivot and Rotate join, and the direction command
    // turns the session of the moment.
    s().scenario.lang = HelpLang::en;
    s().modes.mapNorthAlign = std::make_unique<MapNorthAlignSession>();
    s().modes.mapNorthAlign->placeOrClearPivot({10, 10});
    auto row = c->stageActions(FieldStage::map);
    EXPECT_EQ(labels(row),
              (std::vector<std::string>{"Pivot", "Rotate left", "Angle = 1deg", "Rotate"}));
    EXPECT_TRUE(row[0].selected);
    // The label names the direction a tap turns to, not the present one: after this tap
    // arrowClockwise is false and a newly built row reads "Rotate right".
    row[1].onTap();
    EXPECT_FALSE(s().modes.mapNorthAlign->arrowClockwise());
    EXPECT_EQ(c->stageActions(FieldStage::map)[1].label, "Rotate right");
}

TEST_F(StageRowsTest, HomeRunWithoutASessionOnlyExplainsHowToSetTheCourse) {
    // Without a session the two map commands are shown but disabled. Only "Set course" can be
    // tapped, and it answers with a hint on how to do it.
    select("CP12");
    const auto row = c->stageActions(FieldStage::course);
    ASSERT_EQ(labels(row),
              (std::vector<std::string>{"Hide map", "Map while running", "Set course"}));
    EXPECT_FALSE(row[0].enabled);
    EXPECT_FALSE(row[1].enabled);
    ASSERT_TRUE(row[2].tappable());
    row[2].onTap();
    EXPECT_EQ(ports.lastToast(), "Swipe / drag on map to set course");
    EXPECT_EQ(reached, (std::vector<std::string>{"homeRunCourseHint"}));
}

TEST_F(StageRowsTest, CognitiveTestRows) {
    // A finished test can start again; its Stop stays enabled and shows it was stopped.
    select("CQ03");
    s().cognitive.cq03 = std::make_unique<MapFragmentSession>();
    s().cognitive.cq03->startLevel();
    s().cognitive.cq03->stop();
    auto row = c->stageActions(FieldStage::track);
    // The fixture's texts have no "action.stop": the table answers the key, which "stop" names.
    ASSERT_EQ(labels(row), (std::vector<std::string>{"Start", "action.stop"}));
    EXPECT_TRUE(c->actionMatchesCubeKey(row[1], "stop"));
    EXPECT_TRUE(row[0].enabled);
    EXPECT_FALSE(row[0].selected);
    EXPECT_TRUE(row[1].tappable());
    EXPECT_TRUE(row[1].selected);
    // The taps reach the test itself: Start begins a fresh, running test.
    const MapFragmentSession* stopped = s().cognitive.cq03.get();
    // Stop is tapped first, on a test already stopped, and Start then swaps in another object, so
    // the pointer taken above is only compared and not followed.
    row[1].onTap();
    row[0].onTap();
    EXPECT_EQ(reached, (std::vector<std::string>{"cognitiveStop", "cognitiveStart"}));
    ASSERT_TRUE(s().cognitive.cq03);
    EXPECT_NE(s().cognitive.cq03.get(), stopped);
    EXPECT_TRUE(s().cognitive.cq03->running());
    EXPECT_FALSE(s().cognitive.cq03->done());

    // The point-on-map test stops running once its phase is done.
    select("CQ07");
    s().cognitive.cq07 = std::make_unique<MapClickSession>(fake.clock);
    // A stopped CQ07 has its Stop disabled, unlike the stopped CQ03 above, so the two cubes must
    // not be folded into one rule.
    s().cognitive.cq07->stop();
    row = c->stageActions(FieldStage::track);
    EXPECT_TRUE(row[0].enabled);
    EXPECT_FALSE(row[1].enabled);
    EXPECT_FALSE(row[1].tappable());

    // The symbol quiz two good runs short of mastery.
    select("CQ01");
    // With this one score stored the last label reads "M-2". That entry is a count and not a
    // command: it is disabled and has no tap handler.
    s().cognitive.cq01MasteryScores = {95};
    row = c->stageActions(FieldStage::track);
    ASSERT_EQ(labels(row), (std::vector<std::string>{"Start", "action.stop", "Skip M", "M-2"}));
    EXPECT_FALSE(row[1].enabled);
    EXPECT_FALSE(row[3].enabled);
    EXPECT_FALSE(row[3].onTap);
    // Two things change at once: the skip takes "Skip M" and the count away, and dropping the copy
    // turns the bare key "action.stop" into the built-in word "Stop".
    s().cognitive.cq01MasterySkipped = true;
    s().scenario.copy.reset();
    EXPECT_EQ(labels(c->stageActions(FieldStage::track)),
              (std::vector<std::string>{"Start", "Stop"}));
}

TEST_F(StageRowsTest, MarkingAwaitingAMarkOffersOnlyViewAndMark) {
    select("CP16");
    putMarkingAwaitingAMark();
    const auto row = c->stageActions(FieldStage::track);
    ASSERT_EQ(labels(row), (std::vector<std::string>{"Run", "View", "Mark"}));
    EXPECT_FALSE(row[0].enabled);
    EXPECT_FALSE(row[0].onTap);
    EXPECT_TRUE(row[1].tappable());
    EXPECT_TRUE(row[2].tappable());
    EXPECT_TRUE(row[2].selected);
    row[1].onTap();
    EXPECT_EQ(s().modes.marking->stopView(), MarkingStopView::fullMapNoMe);
    // Mark places the awaited mark at the tip.
    s().map.tip = Pixel{7, 0};
    // The tip is 2 px beyond the target at (5, 0). The mark is still taken, so the session no
    // longer awaits one.
    row[2].onTap();
    EXPECT_EQ(reached, (std::vector<std::string>{"markingToggleView", "placeMarkingAtTip"}));
    EXPECT_TRUE(ports.lastToast().starts_with("Marked F")) << ports.lastToast();
    EXPECT_FALSE(s().modes.marking->awaitingIndex());
}

TEST_F(StageRowsTest, MemorialTrackNeedsTwoFixesAndTwoWaypointsToSave) {
    select("CF42");
    // Only the counts matter, so default-made entries will do. The waypoints stand at two from the
    // start, which leaves the fixes to decide: one disables the three commands, two enable them.
    s().tracks.rawGps.resize(1);
    s().memorials.trackWaypoints.resize(2);
    auto row = c->stageActions(FieldStage::track);
    for (const char* label : {"Save", "Save server", "Export"}) {
        EXPECT_FALSE(find(row, label).enabled) << label;
    }
    s().tracks.rawGps.resize(2);
    row = c->stageActions(FieldStage::track);
    for (const char* label : {"Save", "Save server", "Export"}) {
        EXPECT_TRUE(find(row, label).enabled) << label;
    }
}

TEST_F(StageRowsTest, PlayRowWhileAReplayRunsAndWithoutACompetition) {
    withPlayableTrack();
    EXPECT_EQ(
        labels(c->stageActions(FieldStage::play)),
        (std::vector<std::string>{"Show:\nmap", "Play:track", "Start from", "GPS fit", "Share"}));

    // A competition and a running replay are set together. The row grows from five commands to
    // seven: "Compare" and "Draw" join, and "Play:track" becomes "Cancel" in the same place. The
    // four checked last stay visible but disabled.
    s().course.competitionId = "comp-1";
    s().show.playing = true;
    const auto row = c->stageActions(FieldStage::play);
    ASSERT_EQ(labels(row), (std::vector<std::string>{"Show:\nmap", "Cancel", "Compare",
                                                     "Start from", "GPS fit", "Draw", "Share"}));
    EXPECT_TRUE(row[1].selected);
    EXPECT_EQ(row[1].icon, IconId::stopSquare);
    for (const char* label : {"Compare", "Start from", "GPS fit", "Draw"}) {
        EXPECT_FALSE(find(row, label).enabled) << label;
    }
}

TEST_F(StageRowsTest, ParamsStageAndAScenariosModeStageAreEmpty) {
    EXPECT_TRUE(c->stageActions(FieldStage::params).empty());
    EXPECT_TRUE(c->stageActions(FieldStage::mode).empty());
    // The two work modes are offered only once the session has no scenario.
    s().scenario.scenario.reset();
    EXPECT_EQ(labels(c->stageActions(FieldStage::mode)),
              (std::vector<std::string>{"Map-plan", "GPS-fact"}));
}

TEST_F(StageRowsTest, ATapAfterDisposeDoesNothing) {
    s().scenario.workMode = WorkMode::mapPlan;
    select("CF41");
    auto row = c->stageActions(FieldStage::track);
    // The row is built before this call, so its callbacks are ones a screen could still hold. The
    // controller object stays alive, only disposed. Clearing reached afterwards keeps anything
    // noted during dispose out of the check.
    c->dispose();
    reached.clear();
    const std::size_t toasts = ports.toasts.size();
    for (FieldAction& a : row) {
        // A disabled command can lack a handler, as "Run" does while a mark is awaited, so it is
        // tested before the call.
        if (a.onTap) {
            a.onTap();
        }
    }
    EXPECT_TRUE(reached.empty());
    EXPECT_EQ(ports.toasts.size(), toasts);
}

// Every (stage, key) the catalogue check accepts names some command that the stage's row can
// build, and every command a row builds is named by a key the check accepts for its stage: a
// cube cannot list a key that silently offers nothing.
TEST_F(StageRowsTest, RowsAgreeWithTheCatalogueChecksModel) {
    // Holds for each stage the union of rows collected in different states. A stage without a
    // collected action has no entry and is not visited by the loops below, so a new stage needs a
    // collect of its own.
    std::map<FieldStage, std::vector<FieldAction>> built;
    const auto collect = [&](FieldStage stage) {
        for (FieldAction& a : c->stageActions(stage)) {
            built[stage].push_back(std::move(a));
        }
    };
    select("CP01");
    collect(FieldStage::map);
    select("CP11");
    s().modes.mapNorthAlign = std::make_unique<MapNorthAlignSession>();
    s().modes.mapNorthAlign->placeOrClearPivot({10, 10});
    collect(FieldStage::map);

    // Without this the mode row would be empty. The scenario stays removed for the rest of the
    // test.
    s().scenario.scenario.reset();
    collect(FieldStage::mode);

    s().scenario.workMode = WorkMode::mapPlan;
    for (const char* id : {"CP02", "CP09", "CP10", "CP12"}) {
        select(id);
        collect(FieldStage::course);
    }
    // CP12 is still selected from the end of the loop, which collected its row without a session.
    // This adds the row with a session whose map is hidden.
    HomeRunDerived derived{.klMPerPx = 1, .rpPx = 10, .vpSecPerPx = 1};
    s().modes.homeRun = std::make_unique<HomeRunSession>(
        fake.clock, derived, std::vector<HomeRunTarget>{}, std::vector<HomeRunTarget>{},
        Pixel{0, 0}, 5.0, 6.0, 100.0);
    s().modes.homeRun->hideMap(0.0);
    collect(FieldStage::course);

    for (const char* id : {"CQ01", "CF43", "CP16", "CF42", "CP17", "CF41", "CP02"}) {
        select(id);
        collect(FieldStage::track);
    }
    putMarkingAwaitingAMark();
    // This session is moving but has not been ticked, so its finish, 90 px along, is still ahead
    // when the CP16 row is collected.
    s().modes.marking = std::make_unique<MarkingSession>(
        MarkingDerived{.trackLengthPx = 100, .klMPerPx = 1, .rpPx = 10}, false,
        std::vector<MarkingTarget>{{"finish", {90, 0}, 90.0, std::nullopt}},
        std::vector<Pixel>{{0, 0}, {100, 0}});
    s().modes.marking->setMoving(true);
    select("CP16");
    collect(FieldStage::track);
    s().scenario.workMode = WorkMode::gpsFact;
    select("CF04");
    collect(FieldStage::course);
    c->setBackgroundFile(writeImageFile());
    s().georef.transform = SimilarityTransform{};
    select("CP02");
    collect(FieldStage::track);

    // Play is collected twice, before and during the replay, because "Play:track" and "Cancel"
    // take turns in the same place.
    s().tracks.modeTracks[WorkMode::mapPlan] = PixelTrack{PixelTrackSource::manualB, {{1, 1, 0}}};
    s().course.competitionId = "comp-1";
    collect(FieldStage::play);
    s().show.playing = true;
    collect(FieldStage::play);

    // A replay is still marked as playing here, so the free function is passed false, the opposite
    // state. Trying both ways lets actions match that were collected before the replay began.
    const auto matchesAny = [&](const FieldAction& a, std::string_view key) {
        return c->actionMatchesCubeKey(a, key) ||
               actionMatchesCubeKey(a, key, !s().show.playing, nullptr);
    };
    for (const auto& [stage, row] : built) {
        for (const std::string_view key : kCubeActionKeys) {
            // The key finishSearch is left out of this direction only; the loop over the actions
            // below still accepts it.
            if (key == "finishSearch" || !shipped::stageRowHasKey(stage, key)) {
                continue;
            }
            EXPECT_TRUE(std::any_of(row.begin(), row.end(),
                                    [&](const FieldAction& a) { return matchesAny(a, key); }))
                << enumName(stage) << " / " << key;
        }
        // In this direction a key counts only if the action's own stage accepts it, so matching a
        // key of another stage is not enough.
        for (const FieldAction& a : row) {
            EXPECT_TRUE(std::any_of(kCubeActionKeys.begin(), kCubeActionKeys.end(),
                                    [&](std::string_view key) {
                                        return shipped::stageRowHasKey(stage, key) &&
                                               matchesAny(a, key);
                                    }))
                << enumName(stage) << " / " << a.label;
        }
    }
}

}  // namespace
}  // namespace korvalt::field_test
