#include <gtest/gtest.h>

#include <chrono>

#include "app/tests/field/field_fixture.h"

namespace korvalt::field_test {
namespace {

using std::chrono::seconds;

AnalysisControl control(const Pixel& pixel, bool finish = false) {
    AnalysisControl out;
    out.pixel = pixel;
    out.isFinish = finish;
    return out;
}

// Start, KP1 (timed at 60 s), KP3 (untimed) and the finish at 200 s, in map plan.
class LegPathEditingTest : public FieldFixture {
  protected:
    LegPathEditingTest() {
        putStandardCatalogue();
        open({.scenarioId = "S01"});
        FieldSession& s = session();
        s.scenario.workMode = WorkMode::mapPlan;
        CourseParamsState& params = s.course.modeParams[WorkMode::mapPlan];
        params.syncControlCount(2);
        params.slots[0].at = seconds(60);
        params.slots[1].number = 3;
        params.finishAt = seconds(200);
        AnalysisCourse& course = s.course.analysisCourse;
        course.start = Pixel{0, 0};
        course.controls = {control(kKp1), control(kKp3), control(kFinish, true)};
        applyParamsToAnalysisCourse(course, params);
        s.course.metrics = computeAnalysisMetrics(course, s.course.distanceKm);
    }

    FieldSession& session() { return controller->session(); }
    FieldController& c() { return *controller; }
    CourseParamsState& params() { return session().course.modeParams[WorkMode::mapPlan]; }
    std::optional<PixelTrack>& planTrack() {
        return session().tracks.modeTracks[WorkMode::mapPlan];
    }
    void tapAt(const Pixel& tip) {
        session().map.tip = tip;
        c().onTapSelectTarget();
    }

    static constexpr Pixel kKp1{400, 0};
    static constexpr Pixel kKp3{400, 400};
    static constexpr Pixel kFinish{0, 400};
};

TEST_F(LegPathEditingTest, TapSelectsSwitchesAndClosesLegTargets) {
    struct Step {
        Pixel tip;
        std::vector<std::string> toasts;
        std::optional<int> target;
    };
    const Step steps[] = {
        {{5000, 5000}, {"Tap: tip must be inside KP/Finish circle"}, std::nullopt},
        {kKp1, {"Target: KP1"}, 0},
        // The open leg is closed before the new target is announced.
        {kKp3, {"Closed leg 1", "Target: KP3 (no time — yellow)"}, 1},
        {kKp3, {"Closed leg 2"}, std::nullopt},
        {kFinish, {"Target: Finish"}, 2},
    };
    for (const Step& step : steps) {
        ports.toasts.clear();
        tapAt(step.tip);
        EXPECT_EQ(ports.toasts, step.toasts);
        EXPECT_EQ(session().course.legTargetIndex, step.target);
    }
    // Closing ran on the map-plan track from the start.
    ASSERT_TRUE(planTrack());
    EXPECT_EQ(planTrack()->source, PixelTrackSource::manualB);
    EXPECT_TRUE(c().selectedTargetNeedsTime() == false);
    session().course.legTargetIndex = 1;
    EXPECT_TRUE(c().selectedTargetNeedsTime());
}

TEST_F(LegPathEditingTest, CumulativeTimesComeFromTheSlotsAndTheFinish) {
    EXPECT_EQ(c().cumulativeForControl(0), seconds(60));
    EXPECT_EQ(c().cumulativeForControl(1), std::nullopt);
    EXPECT_EQ(c().cumulativeForControl(2), seconds(200));
    EXPECT_EQ(c().cumulativeForControl(3), std::nullopt);
    EXPECT_EQ(c().prevCumulativeForControl(0), Duration::zero());
    // KP3 has no time: the finish's leg starts at KP1's.
    EXPECT_EQ(c().prevCumulativeForControl(2), seconds(60));
    params().slots[0].at = seconds(0);
    EXPECT_EQ(c().cumulativeForControl(0), std::nullopt);
}

TEST_F(LegPathEditingTest, PathAndUndoEditTheOpenLeg) {
    c().onPathBend();
    EXPECT_EQ(ports.lastToast(), "Select KP/Finish with Tap first");
    tapAt(kKp1);
    session().map.tip.reset();
    c().onPathBend();
    EXPECT_EQ(ports.lastToast(), "Move the arrow, then Path");

    session().map.tip = Pixel{200, 150};
    c().onPathBend();
    ASSERT_TRUE(planTrack());
    EXPECT_EQ(ports.lastToast(),
              "Path tip on leg 1 (" + std::to_string(planTrack()->points.size()) + " pts)");
    // The detour's stretch is the leg's from now on.
    EXPECT_EQ(params().slots[0].lpPercent, session().course.analysisCourse.controls[0].lpPercent);
    EXPECT_NE(params().slots[0].lpPercent, kDefaultStretchLp);

    params().slots[0].lpPercent = 33;
    c().onUndoBend();
    EXPECT_EQ(ports.lastToast(), "Undo: leg 1");
    EXPECT_EQ(params().slots[0].lpPercent, 33);
    c().onUndoBend();
    EXPECT_EQ(ports.lastToast(), "Undo: nothing to remove on this leg");

    planTrack().reset();
    c().onUndoBend();
    EXPECT_EQ(ports.lastToast(), "Undo: no track points");
}

TEST_F(LegPathEditingTest, PathWithoutAStartDoesNothing) {
    session().course.analysisCourse.start.reset();
    session().course.legTargetIndex = 0;
    session().map.tip = Pixel{200, 150};
    ports.toasts.clear();
    c().onPathBend();
    EXPECT_FALSE(planTrack());
    EXPECT_TRUE(ports.toasts.empty());
}

TEST_F(LegPathEditingTest, BrownianWalksAnEmptyTimedLegTheSameWayForTheSameSeed) {
    session().course.legTargetIndex = 1;
    c().runBrownianA();
    EXPECT_EQ(ports.lastToast(), "Need L + cumulative times for this leg");

    session().course.legTargetIndex = 0;
    const auto walk = [&] {
        planTrack().reset();
        fake.random = FixedRandomSource(7);
        c().runBrownianA();
        return planTrack()->points;
    };
    const std::vector<PixelTrackPoint> first = walk();
    const std::vector<PixelTrackPoint> second = walk();
    EXPECT_EQ(ports.lastToast(), "Brownian leg 1: " + std::to_string(second.size()) + " pts");
    ASSERT_EQ(first.size(), second.size());
    ASSERT_GT(first.size(), 2u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].x, second[i].x);
        EXPECT_EQ(first[i].y, second[i].y);
        EXPECT_EQ(first[i].tSec, second[i].tSec);
    }

    c().runBrownianA();
    EXPECT_EQ(ports.lastToast(), "Brownian: leg already has path");
    EXPECT_EQ(planTrack()->points.size(), second.size());
}

TEST_F(LegPathEditingTest, GpsCopiesTheGpsFactTrackAsTheDrawnRoute) {
    c().copyGpsToCurrentMode();
    EXPECT_EQ(ports.lastToast(), "No GPS pixel track to copy");

    PixelTrack gps;
    for (int i = 0; i < 120; ++i) {
        gps.points.push_back({static_cast<double>(i), 0, static_cast<double>(i)});
    }
    session().tracks.modeTracks[WorkMode::gpsFact] = gps;
    planTrack() = PixelTrack{.source = PixelTrackSource::brownianA, .points = {{1, 1, 0}}};
    c().copyGpsToCurrentMode();
    EXPECT_EQ(ports.lastToast(), "Gps→Map-plan: 120 pts copied");
    ASSERT_TRUE(planTrack());
    EXPECT_EQ(planTrack()->source, PixelTrackSource::manualB);
    EXPECT_EQ(planTrack()->points.size(), 120u);
}

TEST_F(LegPathEditingTest, CommandsOutsideMapPlanDoNothingButDrawSwitchesToIt) {
    session().scenario.workMode = WorkMode::gpsFact;
    session().course.legTargetIndex = 0;
    session().map.tip = kKp1;
    session().tracks.modeTracks[WorkMode::gpsFact] = PixelTrack{.points = {{0, 0, 0}, {1, 1, 1}}};
    ports.toasts.clear();
    c().onTapSelectTarget();
    c().onPathBend();
    c().onUndoBend();
    c().runBrownianA();
    c().copyGpsToCurrentMode();
    c().closeLegToTarget(0);
    EXPECT_TRUE(ports.toasts.empty());
    EXPECT_FALSE(planTrack());
    EXPECT_EQ(session().course.legTargetIndex, 0);

    session().scenario.stage = FieldStage::play;
    session().show.gpsFitMode = true;
    c().onDrawRouteFromPlay();
    EXPECT_EQ(session().scenario.workMode, WorkMode::mapPlan);
    EXPECT_EQ(session().scenario.stage, FieldStage::track);
    EXPECT_FALSE(session().show.gpsFitMode);
    EXPECT_FALSE(session().course.legTargetIndex);
    EXPECT_EQ(ports.lastToast(), "Draw route: Tap → Path / Brownian");
}

}  // namespace
}  // namespace korvalt::field_test
