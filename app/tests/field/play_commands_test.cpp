#include <gtest/gtest.h>

#include <algorithm>

#include "app/tests/field/field_fixture.h"
#include "core/models/pixel_track.h"

namespace korvalt::field_test {
namespace {

AnalysisControl playKpAt(double x, double y, std::optional<int> label = std::nullopt,
                         bool finish = false) {
    AnalysisControl c;
    c.pixel = {x, y};
    c.label = label;
    c.isFinish = finish;
    return c;
}

KpParamSlot slotAt(int number, std::optional<Duration> at = std::nullopt) {
    KpParamSlot slot;
    slot.number = number;
    slot.at = at;
    return slot;
}

using std::chrono::seconds;

// Map-plan work on a map: start, three controls on a line, the finish; a drawn track ending at
// 900 s; controls 1 and 2 timed 5:00 and 9:00, control 3 untimed, the finish at 14:00.
class PlayCommandsTest : public FieldFixture {
  protected:
    PlayCommandsTest() {
        putStandardCatalogue();
        c = &open({.scenarioId = "S01"});
        c->applyWorkModeLocally(WorkMode::mapPlan);
        c->setBackgroundFile(writeImageFile());
        AnalysisCourse& course = s().course.analysisCourse;
        course.start = Pixel{0, 0};
        course.controls = {playKpAt(100, 0, 1), playKpAt(200, 0, 2), playKpAt(300, 0, 3),
                           playKpAt(400, 0, std::nullopt, true)};
        CourseParamsState& params = s().course.modeParams[WorkMode::mapPlan];
        params.slots = {slotAt(1, seconds(300)), slotAt(2, seconds(540)), slotAt(3)};
        params.finishAt = seconds(840);
        setTrackEndingAt(900);
        s().course.playDuration = seconds(60);
    }
    FieldSession& s() { return c->session(); }
    void setTrackEndingAt(double end) {
        s().tracks.modeTracks[WorkMode::mapPlan] =
            PixelTrack{PixelTrackSource::manualB, {{0, 0, 0}, {400, 0, end}}};
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            advance(FieldController::kPlayTick);
        }
    }
    // Control 3 timed too, so the course is timed to the finish at 840 s.
    void timeTheWholeCourse() {
        s().course.modeParams[WorkMode::mapPlan].slots[2].at = seconds(700);
        c->recomputeMetrics();
    }
    bool toasted(const std::string& text) const {
        return std::find(ports.toasts.begin(), ports.toasts.end(), text) != ports.toasts.end();
    }
    FieldController* c = nullptr;
};

TEST_F(PlayCommandsTest, AReplayRunsToTheTimedCourseEndAndWritesThePlayPage) {
    timeTheWholeCourse();
    c->togglePlay();
    EXPECT_EQ(ports.lastToast(), "Play 840s \u2192 1:00 (\u00D714.0)");
    EXPECT_TRUE(s().show.playing);
    EXPECT_TRUE(s().show.showTrackLine);
    ASSERT_NE(s().show.playTimer, 0u);
    int ticks = 0;
    while (s().show.playing && ticks < 601) {
        tick();
        ++ticks;
    }
    EXPECT_FALSE(s().show.playing);
    EXPECT_DOUBLE_EQ(s().show.playTSec, 840.0);
    EXPECT_EQ(s().show.playTimer, 0u);
    EXPECT_TRUE(toasted("Play finished\u2026"));
    EXPECT_EQ(ports.lastToast(), "Play finished \u2014 saved tracks_play.html");
    // Nothing moves the head once the replay is over.
    tick(10);
    EXPECT_DOUBLE_EQ(s().show.playTSec, 840.0);
}

TEST_F(PlayCommandsTest, TheReplayLengthAndTheStartMessage) {
    timeTheWholeCourse();
    EXPECT_DOUBLE_EQ(c->playMaxTSec(), 840.0);
    s().show.compareTracks.push_back({0xFFD81B60, "p", "Anna", {{0, 0, 0}, {400, 0, 960}}});
    EXPECT_DOUBLE_EQ(c->playMaxTSec(), 960.0);
    s().show.compareTracks.clear();
    s().course.playDuration = seconds(90);
    c->togglePlay();
    EXPECT_NE(ports.lastToast().find("\u2192 1:30 ("), std::string::npos) << ports.lastToast();
}

TEST_F(PlayCommandsTest, PlayDuringAReplayCancelsItAndPutsTheHeadBack) {
    c->togglePlay();
    tick(20);
    ASSERT_GT(s().show.playTSec, 0.0);
    c->togglePlay();
    EXPECT_EQ(ports.lastToast(), "Play cancelled \u2014 set T_play in Settings if needed");
    EXPECT_FALSE(s().show.playing);
    EXPECT_DOUBLE_EQ(s().show.playTSec, 0.0);
    EXPECT_EQ(s().show.playTimer, 0u);
}

// Opening the play settings stops a replay as Play pressed again does: the head goes back to the
// replay's start, read from the same punch times, whatever the course's timing.
TEST_F(PlayCommandsTest, PlaySettingsDuringAReplayPutTheHeadWherePlayWouldCancelIt) {
    struct Case {
        const char* name;
        int origin;
        // How many timed slots the parameters keep (the course has three controls).
        std::size_t slots;
        double head;
    };
    const Case cases[] = {
        {"course start", -1, 3, 0.0},
        {"second control", 1, 3, 540.0},
        {"untimed control", 2, 3, 540.0},
        {"finish", 3, 3, 840.0},
        // A control the parameters hold no slot for starts with the next time they list, as
        // the replay itself does.
        {"control without a slot", 2, 2, 840.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        s().course.modeParams[WorkMode::mapPlan].slots.resize(k.slots);
        s().show.playOriginIndex = k.origin;
        c->togglePlay();
        ASSERT_TRUE(s().show.playing);
        c->togglePlay();
        const double byPlay = s().show.playTSec;
        c->togglePlay();
        ASSERT_TRUE(s().show.playing);
        s().show.playTSec = 10.0;
        c->askPlaybackDuration();
        EXPECT_FALSE(s().show.playing);
        EXPECT_EQ(s().show.playTimer, 0u);
        EXPECT_EQ(ports.lastToast(), "Play cancelled");
        EXPECT_DOUBLE_EQ(s().show.playTSec, byPlay);
        EXPECT_DOUBLE_EQ(s().show.playTSec, k.head);
        ports.playAnswer(std::nullopt);
    }
}

TEST_F(PlayCommandsTest, TracksRemovedMidReplayStopItAtTheNextTick) {
    // Without timed controls the tracks alone give the length.
    s().course.modeParams[WorkMode::mapPlan].slots.clear();
    s().course.modeParams[WorkMode::mapPlan].finishAt.reset();
    c->togglePlay();
    ASSERT_TRUE(s().show.playing);
    tick(3);
    s().tracks.modeTracks.clearAll();
    tick();
    EXPECT_FALSE(s().show.playing);
    EXPECT_EQ(ports.lastToast(), "Need T_finish > 0 (finish time / track)");
    EXPECT_EQ(s().show.playTimer, 0u);
}

TEST_F(PlayCommandsTest, StartFromOffersTheCourseAndStartsAtTheControlsTime) {
    c->pickPlayOrigin();
    ASSERT_EQ(ports.originSheets.size(), 1u);
    const PlayOriginSheet& sheet = ports.originSheets[0].sheet;
    std::vector<std::string> labels;
    for (const auto& row : sheet.rows) {
        labels.push_back(row.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Start", "КП 1", "КП 2", "КП 3", "Finish"}));
    EXPECT_EQ(sheet.selectedOrigin, -1);
    ports.originSheets[0].done(1);
    EXPECT_EQ(s().show.playOriginIndex, 1);
    EXPECT_DOUBLE_EQ(s().show.playTSec, 540.0);
    // An untimed control starts where the one before it was punched.
    c->pickPlayOrigin();
    ports.originSheets[1].done(2);
    EXPECT_DOUBLE_EQ(s().show.playTSec, 540.0);
    // A sheet answered after the screen went changes nothing.
    c->pickPlayOrigin();
    auto late = ports.originSheets[2].done;
    controller.reset();
    late(0);
}

TEST_F(PlayCommandsTest, ATapPicksTheNearestLegWithinTwoAndAHalfMarkerRadii) {
    const double r = c->markerRadiusImagePx();
    ASSERT_GT(r, 0.0);
    struct Case {
        Pixel tap;
        std::optional<int> leg;
    };
    const std::vector<Case> cases{
        {{50, 2.5 * r}, 0},
        {{250, -2.5 * r}, 2},
        {{50, 2.5 * r + 0.01}, std::nullopt},
        // As near to leg 0 as to leg 1: the earlier wins.
        {{100, 1}, 0},
        {{-2.5 * r, 0}, 0},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(::testing::Message() << one.tap.x << "," << one.tap.y);
        s().show.selectedLegIndex.reset();
        const auto sheets = ports.legSheets.size();
        EXPECT_EQ(c->trySelectLegAt(one.tap), one.leg.has_value());
        EXPECT_EQ(s().show.selectedLegIndex, one.leg);
        EXPECT_EQ(ports.legSheets.size(), sheets + (one.leg ? 1 : 0));
    }
    EXPECT_DOUBLE_EQ(FieldController::distToSegment({3, 4}, {0, 0}, {0, 0}), 5.0);
    EXPECT_DOUBLE_EQ(FieldController::distToSegment({3, 4}, {0, 0}, {10, 0}), 4.0);
}

TEST_F(PlayCommandsTest, TheLegSheetStoresCommentsAndPlaysFromTheLegDuringAReplay) {
    ASSERT_TRUE(c->trySelectLegAt({300, 1}));
    ASSERT_EQ(ports.legSheets.size(), 1u);
    const LegSheetRequest& sheet = ports.legSheets[0].request;
    EXPECT_EQ(sheet.leg.index, 2);
    EXPECT_DOUBLE_EQ(sheet.leg.mineSec, 0.0);  // control 3 is untimed
    sheet.saveComment("lost the path");
    EXPECT_EQ(s().course.legComments.at(2), "lost the path");
    sheet.saveComment("");
    EXPECT_FALSE(s().course.legComments.contains(2));

    // A running replay restarts from where the leg starts instead of being cancelled.
    c->togglePlay();
    tick(50);
    sheet.playFromHere();
    EXPECT_TRUE(s().show.playing);
    EXPECT_EQ(s().show.playOriginIndex, 1);
    EXPECT_DOUBLE_EQ(s().show.playTSec, 540.0);
    EXPECT_FALSE(toasted("Play cancelled \u2014 set T_play in Settings if needed"));
}

TEST_F(PlayCommandsTest, PunchTimesArePaddedAndCut) {
    EXPECT_EQ(c->mineCumulativeSplits(), (std::vector<double>{0, 300, 540, 540, 840}));
    EXPECT_EQ(c->punchTimesForFit(7), (std::vector<double>{0, 300, 540, 540, 840, 840, 840}));
    EXPECT_EQ(c->punchTimesForFit(2), (std::vector<double>{0, 300}));
}

}  // namespace
}  // namespace korvalt::field_test
