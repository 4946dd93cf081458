/*
 * Drives a field controller through its training modes: selecting a cube and refreshing starts a
 * mode or offers its parameter sheet, and leaving the cube ends it. The tests set up a course or
 * track, refresh, then answer the sheet through callbacks kept in `ports`, and read the outcome
 * from session state, toasts and log events. Time moves only when a test advances the fake clock,
 * so ticker behaviour can be checked step by step. The course has to be in place before the
 * refresh whose sheet the test answers, since the session is built from it.
 */
#include <cmath>
#include <limits>
#include <string>

#include "app/tests/field/training_mode_fixture.h"
#include "core/geo/map_pan.h"

namespace korvalt::field_test {
namespace {

using namespace std::chrono_literals;

class TrainingModeHostingTest : public TrainingModeFixture {
  protected:
    // Enters CP12 on a course of start, `controls` controls and finish and answers its sheet.
    HomeRunSession& startHomeRun(int controls, double distanceKm = 0.01) {
        openOn("CP12");
        layCourse(controls);
        refresh();
        // This helper returns a reference, so it can't use the ASSERT macros, which need a void
        // function; a failed check here is recorded and execution goes on.
        EXPECT_EQ(ports.homeRunAnswers.size(), 1u);
        ports.homeRunAnswers.back()(HomeRunParamsResult{distanceKm, 100});
        EXPECT_TRUE(s().modes.homeRun);
        return *s().modes.homeRun;
    }
    // Copies the action events out of the active log. The result is empty both when no log is
    // active and when the log holds no such event, so an empty list doesn't prove that a log
    // exists.
    std::vector<ScenarioLogEvent> actions() {
        std::vector<ScenarioLogEvent> out;
        if (auto log = activeLog()) {
            for (const ScenarioLogEvent& e : log->events) {
                if (e.kind == ScenarioLogEventKind::action) {
                    out.push_back(e);
                }
            }
        }
        return out;
    }
};

// ---- The sync protocol ------------------------------------------------------------------------

TEST_F(TrainingModeHostingTest, RefreshRunsTheModesInTheirOrder) {
    std::vector<std::string_view> order;
    for (const auto& member : FieldController::modeSyncOrder()) {
        order.push_back(member.cubes);
    }
    // The comparison covers sequence as well as content. The order isn't numerical: CP16/CP18
    // comes before CP14.
    EXPECT_EQ(order, (std::vector<std::string_view>{"CP09", "CP10", "CP11", "CP12", "CP16/CP18",
                                                    "CP14", "CP15", "CF43"}));
}

TEST_F(TrainingModeHostingTest, TheSheetIsOfferedOnceWhileOpenAndAgainAfterCancel) {
    openOn("CP12");
    layCourse(2);
    refresh();
    ASSERT_EQ(ports.modeSheets, std::vector<std::string>{"CP12"});
    refresh();
    refresh();
    EXPECT_EQ(ports.modeSheets.size(), 1u) << "a refresh while the sheet is open opens none";

    // An empty answer is a cancel. It creates no session and closes the sheet, so the next refresh
    // on the same cube offers a second one.
    ports.homeRunAnswers[0](std::nullopt);
    EXPECT_FALSE(s().modes.homeRun);
    refresh();
    ASSERT_EQ(ports.modeSheets.size(), 2u);

    ports.homeRunAnswers[1](HomeRunParamsResult{2.0, 150});
    ASSERT_TRUE(s().modes.homeRun);
    // The address and the timer id are kept to detect a rebuild: a session created anew with equal
    // values would pass a comparison by value.
    const HomeRunSession* run = s().modes.homeRun.get();
    const TimerId ticker = s().modes.homeRunTicker;
    EXPECT_NE(ticker, 0u);
    EXPECT_EQ(s().map.tip, (Pixel{100, 100}));

    refresh();
    EXPECT_EQ(s().modes.homeRun.get(), run) << "a refresh never restarts a running mode";
    EXPECT_EQ(s().modes.homeRunTicker, ticker);
    EXPECT_EQ(ports.modeSheets.size(), 2u);

    // Leaving the cube must drop both the session and its timer. An id of 0 stands for no ticker,
    // and the quiet two seconds below confirm that nothing still fires.
    moveTo("CP05");
    EXPECT_FALSE(s().modes.homeRun);
    EXPECT_EQ(s().modes.homeRunTicker, 0u);
    const int changes = ports.changes;
    advance(2s);
    EXPECT_EQ(ports.changes, changes) << "no ticker left behind";
}

// An answer can arrive after its reason has gone, first because another cube is selected, then
// because the controller itself no longer exists. Both must leave nothing running.
TEST_F(TrainingModeHostingTest, ALateSheetAnswerCreatesNothing) {
    openOn("CP12");
    layCourse(2);
    refresh();
    moveTo("CP05");
    ports.homeRunAnswers[0](HomeRunParamsResult{2.0, 150});
    EXPECT_FALSE(s().modes.homeRun);
    EXPECT_EQ(s().modes.homeRunTicker, 0u);

    // Back on the cube, the sheet is offered again.
    moveTo("CP12");
    ASSERT_EQ(ports.homeRunAnswers.size(), 2u);
    auto answer = ports.homeRunAnswers[1];
    // The count is taken before the controller is destroyed, and compared with "at most" because
    // destruction may cancel timers of its own; only an increase would mean that the answer
    // started one.
    const std::size_t timers = fake.timers.pending();
    // From here on `s()` must not be used, as it goes through the controller. The callback stays
    // callable because it was copied out of `ports`.
    controller.reset();
    answer(HomeRunParamsResult{2.0, 150});
    EXPECT_LE(fake.timers.pending(), timers) << "no ticker starts for a closed screen";
}

TEST_F(TrainingModeHostingTest, CorridorOpensWithFiveKmWhenTheLengthIsNoNumber) {
    openOn("CP14");
    layCourse(2);
    // NaN can't prefill the sheet, so 5.0 is offered in its place.
    s().course.distanceKm = std::numeric_limits<double>::quiet_NaN();
    refresh();
    ASSERT_EQ(ports.sheetDistancesKm, std::vector<double>{5.0});
    ports.corridorAnswers[0](CorridorParamsResult{7.5, 300});
    ASSERT_TRUE(s().modes.corridor);
    // The accepted length is written back to the course as well as to the session. That is why the
    // CP15 sheet below opens with 7.5 and not with 5.0 again.
    EXPECT_EQ(s().course.distanceKm, 7.5);
    EXPECT_EQ(s().modes.corridor->distanceKm, 7.5);
    EXPECT_EQ(s().modes.corridor->viewRadiusM, 300);

    moveTo("CP15");
    EXPECT_FALSE(s().modes.corridor);
    EXPECT_EQ(ports.sheetDistancesKm.back(), 7.5);
}

// ---- Home run ---------------------------------------------------------------------------------

TEST_F(TrainingModeHostingTest, ACourseOfOnePlaceStillRunsOnOnePixel) {
    // Start and the only control share one pixel and there is no finish, so the course has no
    // length in pixels. The expected figures are derived from a length of 1.0, which keeps the
    // per-pixel values finite.
    openOn("CP12");
    AnalysisCourse& a = s().course.analysisCourse;
    a.start = Pixel{100, 100};
    a.controls = {controlAt({100, 100}, 1)};
    refresh();
    ports.homeRunAnswers.at(0)(HomeRunParamsResult{2.0, 150});
    ASSERT_TRUE(s().modes.homeRun);
    const HomeRunDerived expected = deriveHomeRun(1.0, 2.0, s().modes.pace.currentMinPerKm(), 150);
    EXPECT_DOUBLE_EQ(s().modes.homeRun->derived().klMPerPx, expected.klMPerPx);
    EXPECT_DOUBLE_EQ(s().modes.homeRun->derived().vpSecPerPx, expected.vpSecPerPx);

    // The first control lies on the start: no direction to run in yet.
    controller->onHomeRunHideMap();
    EXPECT_EQ(ports.lastToast(), "Set direction (swipe / mouse)");
    EXPECT_FALSE(s().modes.homeRun->moving());
}

TEST_F(TrainingModeHostingTest, HittingAControlNamesItAndCentresTheLegAhead) {
    HomeRunSession& run = startHomeRun(3);
    s().map.stageSize = ViewSize{800, 600};
    run.setDirection({1, 0}, 0.0);
    controller->onHomeRunHideMap();
    // The loop ends at the second control's toast. Its bound of 2000 steps of 100 ms, or 200
    // simulated seconds, turns a runner that never arrives into a failure instead of a hang.
    for (int i = 0; i < 2000 && ports.lastToast() != "Found: KP2"; ++i) {
        advance(100ms);
        if (!run.moving()) {
            // A hit shows the map and stops the runner; the user hides it again.
            controller->onHomeRunHideMap();
        }
    }
    // By now the last toast names the second control, so the first one has to be looked up in the
    // whole list.
    EXPECT_NE(std::find(ports.toasts.begin(), ports.toasts.end(), "Found: KP1"),
              ports.toasts.end());
    ASSERT_EQ(ports.lastToast(), "Found: KP2");
    // Control 2 at (200, 100), control 3 next at (250, 100).
    const PanOffset expected = panToCenterPixel({225, 100}, {800, 600}, {640, 480}, s().map.zoom);
    // The pan is checked against the midpoint of the leg from the control just hit to the next
    // one: (200 + 250) / 2 = 225, with y unchanged at 100.
    EXPECT_DOUBLE_EQ(s().map.pan.dx, expected.dx);
    EXPECT_DOUBLE_EQ(s().map.pan.dy, expected.dy);
}

// A map command of the home run handled after a stall, before the next tick.
struct LateMapCommand {
    // Also the suffix of the generated test name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    void (FieldController::*command)();
};

class LateMapCommandTest : public TrainingModeHostingTest,
                           public ::testing::WithParamInterface<LateMapCommand> {};

// Any map command handled after a stall, before the next tick, names the control the runner
// went through meanwhile and centres the leg ahead, as the tick does.
TEST_P(LateMapCommandTest, NamesTheControlPassed) {
    HomeRunSession& run = startHomeRun(3);
    s().map.stageSize = ViewSize{800, 600};
    // Zoomed in: at 1 the map fills the stage, and no pan can centre anything.
    s().map.zoom = 3.0;
    // No direction is set here: hiding the map sends the runner from the start towards the first
    // control, along +x.
    controller->onHomeRunHideMap();
    ASSERT_TRUE(run.moving());
    // The clock alone: no tick runs. Control 1 lies 50 px ahead, the run goes 200 px.
    fake.clock.advance(std::chrono::microseconds(std::llround(200.0 / run.pxPerSec() * 1e6)));
    ((*controller).*GetParam().command)();
    // The 200 px would carry the runner from x = 100 to 300, beyond all three controls, yet only
    // the first is named: the run ends at the first hit, however long the stall.
    EXPECT_EQ(ports.lastToast(), "Found: KP1");
    // Where it entered the control's circle (to the microsecond the clock counts).
    EXPECT_NEAR(run.position().x, 150.0 - controller->markerRadiusImagePx(), 1e-3);
    // Control 1 is at (150, 100) and control 2 at (200, 100), so the middle of the leg ahead is
    // (175, 100).
    const PanOffset expected = panToCenterPixel({175, 100}, {800, 600}, {640, 480}, s().map.zoom);
    // Guards the two checks below: if the expected pan were zero, they would also pass with a pan
    // that was never changed.
    ASSERT_NE(expected, PanOffset{});
    EXPECT_DOUBLE_EQ(s().map.pan.dx, expected.dx);
    EXPECT_DOUBLE_EQ(s().map.pan.dy, expected.dy);
}

// Runs the test once for each command; the last argument names the instances, for example
// `NamesTheControlPassed/ShowMap`.
INSTANTIATE_TEST_SUITE_P(
    Commands, LateMapCommandTest,
    ::testing::Values(LateMapCommand{"ShowMap", &FieldController::onHomeRunShowMap},
                      LateMapCommand{"HideMap", &FieldController::onHomeRunHideMap},
                      LateMapCommand{"PeekRun", &FieldController::onHomeRunPeekRun}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrainingModeHostingTest, MapCommandsExplainWhatIsMissing) {
    HomeRunSession& run = startHomeRun(2);
    // Peeking is accepted only from the hidden map. While the map is shown, the command explains
    // itself and leaves the mode as it was.
    controller->onHomeRunPeekRun();
    EXPECT_EQ(ports.lastToast(), "Hide map first");
    EXPECT_EQ(run.mapMode(), HomeRunMapMode::show);

    controller->onHomeRunHideMap();
    EXPECT_EQ(run.mapMode(), HomeRunMapMode::hide);
    EXPECT_TRUE(run.moving()) << "heading for the first control";
    controller->onHomeRunPeekRun();
    EXPECT_EQ(run.mapMode(), HomeRunMapMode::peekRun);
    controller->onHomeRunShowMap();
    EXPECT_EQ(run.mapMode(), HomeRunMapMode::show);
}

TEST_F(TrainingModeHostingTest, TheLandmarkLabelCarriesItsNumber) {
    startHomeRun(2);
    // Two different numbers are passed, 4 and 9, to show that the label takes the first. The
    // finish below has neither and is named by its letter alone.
    controller->onHomeRunTargetHit({"landmark", {1, 1}, 4, 9, "landmark:4"});
    EXPECT_EQ(ports.lastToast(), "Found: L#4");
    controller->onHomeRunTargetHit({"finish", {1, 1}, std::nullopt, std::nullopt, "finish"});
    EXPECT_EQ(ports.lastToast(), "Found: F");
}

// ---- Marking ----------------------------------------------------------------------------------

class MarkingHostingTest : public TrainingModeHostingTest {
  protected:
    // Track (100, 100) → (400, 100); 0.3 km makes one pixel one metre.
    void enterMarking(const AnalysisCourse& course) {
        openOn("CP16");
        s().course.analysisCourse = course;
        setMapPlanTrack({{100, 100}, {400, 100}});
        refresh();
        // ASSERT leaves only this helper, not the calling test, so the callers still check whether
        // a session exists.
        ASSERT_EQ(ports.markingAnswers.size(), 1u);
        ports.markingAnswers[0](MarkingParams{0.3, 50});
    }
};

// A single point gives no line to run along, so the mode isn't entered at all: no sheet, no toast,
// no session.
TEST_F(MarkingHostingTest, AOnePointTrackDoesNothingAndSaysNothing) {
    openOn("CP16");
    layCourse(2);
    setMapPlanTrack({{100, 100}});
    refresh();
    EXPECT_TRUE(ports.modeSheets.empty());
    EXPECT_TRUE(ports.toasts.empty());
    EXPECT_FALSE(s().modes.marking);
}

// Unlike the one-point track, this one does get its sheet. The lack of places to mark shows only
// once the sheet is answered, and then neither a session nor a ticker may remain.
TEST_F(MarkingHostingTest, ATrackWithoutControlsOrFinishSaysSo) {
    AnalysisCourse course;
    course.start = Pixel{100, 100};
    enterMarking(course);
    EXPECT_FALSE(s().modes.marking);
    EXPECT_EQ(ports.lastToast(), "No KP/F on track");
    EXPECT_EQ(s().modes.markingTicker, 0u);
}

TEST_F(MarkingHostingTest, AMarkReportsItsErrorOnceAndAStoppedRunnerCostsNoRebuild) {
    AnalysisCourse course;
    course.start = Pixel{100, 100};
    course.controls = {controlAt({250, 100}, 3), finishAt({400, 100})};
    enterMarking(course);
    ASSERT_TRUE(s().modes.marking);
    MarkingSession& marking = *s().modes.marking;
    EXPECT_EQ(s().map.tip, (Pixel{100, 100}));

    // A fresh session stands still until `setMoving(true)`, so a second of ticks must not notify
    // the screen.
    int changes = ports.changes;
    advance(1s);
    EXPECT_EQ(ports.changes, changes) << "a stopped runner with no mark awaited";

    controller->placeMarkingAtTip();
    EXPECT_TRUE(ports.toasts.empty()) << "no mark is awaited yet";

    marking.setMoving(true);
    // Runs until the session waits for a mark, for at most 5000 steps of 100 ms, or 500 simulated
    // seconds; the ASSERT after the loop tells arrival from timeout.
    for (int i = 0; i < 5000 && !marking.awaitingIndex(); ++i) {
        advance(100ms);
    }
    ASSERT_TRUE(marking.awaitingIndex());
    // The control is at (250, 100), so the tip is 12.46 px off. At one metre per pixel that is
    // 12.46 m, reported as 12.5.
    s().map.tip = Pixel{250, 112.46};
    controller->placeMarkingAtTip();
    EXPECT_EQ(ports.lastToast(), "Marked KP3 · Δ12.5 m");

    const std::size_t toasts = ports.toasts.size();
    const std::size_t marks = marking.visibleMarks().size();
    // A second press at the same place has no awaited mark left to fill, so it adds neither a
    // toast nor a mark.
    controller->placeMarkingAtTip();
    EXPECT_EQ(ports.toasts.size(), toasts);
    EXPECT_EQ(marking.visibleMarks().size(), marks);

    changes = ports.changes;
    advance(1s);
    EXPECT_EQ(ports.changes, changes) << "the runner stays stopped after a mark";
}

// ---- CF43 -------------------------------------------------------------------------------------

TEST_F(TrainingModeHostingTest, TheLandscapeNoticeShowsOnceOnEntering) {
    // The window must be landscape before the cube is opened, because the notice belongs to
    // entering; the two refreshes that follow must not repeat it.
    ports.window = ViewSize{1280, 800};
    openOn("CF43");
    refresh();
    refresh();
    EXPECT_EQ(
        std::count(ports.toasts.begin(), ports.toasts.end(), "CF43: portrait orientation only"), 1);
    moveTo("CP05");
    // The toast list keeps growing through the test, so a count that is still 1 after this second
    // entry means that the portrait window added nothing.
    ports.window = ViewSize{600, 900};
    moveTo("CF43");
    EXPECT_EQ(
        std::count(ports.toasts.begin(), ports.toasts.end(), "CF43: portrait orientation only"), 1)
        << "a portrait window shows nothing";

    controller->cf43Start();
    EXPECT_EQ(ports.lastToast(), "No GPS");
}

TEST_F(TrainingModeHostingTest, TheCf43DialogStoresOnlyItsOkAnswer) {
    openOn("CF43");
    controller->cf43ShowParams();
    ASSERT_EQ(ports.cf43Dialogs.size(), 1u);
    EXPECT_EQ(ports.cf43Dialogs[0].radiusM, 1000);
    EXPECT_TRUE(ports.cf43Dialogs[0].recordRoute);
    // OK stores both values in the mode state, and the next dialog is filled from there, so it
    // opens with 1.5 and the route switched off.
    ports.cf43Answers[0](Cf43Params{1.5, false});
    EXPECT_EQ(s().modes.cf43CoverageRadiusM, 1.5);
    EXPECT_FALSE(s().modes.cf43CoverageOn);

    controller->cf43ShowParams();
    EXPECT_EQ(ports.cf43Dialogs[1].radiusM, 1.5);
    EXPECT_FALSE(ports.cf43Dialogs[1].recordRoute);
    // Cancel has to leave the stored radius alone.
    ports.cf43Answers[1](std::nullopt);
    EXPECT_EQ(s().modes.cf43CoverageRadiusM, 1.5);
}

// ---- The log family on the real logger --------------------------------------------------------

TEST_F(TrainingModeHostingTest, NextFromMapWindowsWritesItsPayloadWithTheWindowCount) {
    openOn("CP15");
    layCourse(3);
    refresh();
    ports.windowAnswers.at(0)(WindowParamsResult{4.0, 150});
    ASSERT_TRUE(s().modes.mapWindows);
    controller->finalizeModeSessionToLog(*s().scenario.selectedCube);

    const auto events = actions();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].actionKey, "mapWindows");
    EXPECT_EQ(events[0].cubeId, "CP15");
    const Json detail = Json::parse(*events[0].detail);
    // Keys are gathered in the order they were written, so the check covers their sequence too.
    // The expected list isn't alphabetical, so it relies on `Json` keeping insertion order.
    std::vector<std::string> keys;
    for (const auto& item : detail.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"cubeId", "windowRadiusM", "distanceKm", "rpPx",
                                              "windowCount"}));
    // Start, three controls and finish make five places, matching the expected count.
    EXPECT_EQ(detail["windowCount"], 5);
}

TEST_F(TrainingModeHostingTest, NextFromMemoryRecallWritesTheTenKeysWithTheScreensRadius) {
    openOn("CP09");
    layCourse(2);
    s().modes.memoryRecallRadiusPx = 7;
    // Recall starts straight from the refresh, with no sheet to answer.
    refresh();
    ASSERT_TRUE(s().modes.memoryRecall);
    controller->finalizeModeSessionToLog(*s().scenario.selectedCube);

    const auto events = actions();
    // Zero events also shows that the general finalize call leaves this mode to its own function,
    // called next.
    ASSERT_EQ(events.size(), 0u) << "the cube browser writes only the paced and sheet modes";

    // In a scenario run, Next from CP09 writes it.
    controller->finalizeMemoryRecallToLog();
    const auto written = actions();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].actionKey, "memoryRecall");
    const Json detail = Json::parse(*written[0].detail);
    std::vector<std::string> keys;
    for (const auto& item : detail.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"peekCount", "continueTimeMs", "radiusPx", "referenceCount",
                                        "factCount", "incorrectCount", "extraDiscardedCount",
                                        "referencePixels", "factPixels", "incorrectPixels"}));
    EXPECT_EQ(detail["radiusPx"], 7.0);
}

TEST_F(TrainingModeHostingTest, NextFromHomeRunWithoutALogWritesNothingButStopsTheTicker) {
    startHomeRun(2);
    ASSERT_NE(s().modes.homeRunTicker, 0u);
    controller->endScenarioSessionLog(false);
    // Counted after the log is ended, as ending it may itself add to the archive; only what the
    // finalize call does is measured.
    const std::size_t archived = archivedLogs().size();
    controller->finalizeModeSessionToLog(*s().scenario.selectedCube);
    // Stopping the ticker must not depend on there being a log to write to.
    EXPECT_EQ(s().modes.homeRunTicker, 0u);
    EXPECT_FALSE(activeLog());
    EXPECT_EQ(archivedLogs().size(), archived);
}

}  // namespace
}  // namespace korvalt::field_test
