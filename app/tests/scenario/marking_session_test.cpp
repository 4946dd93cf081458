/*
 * Exercises a run along a course in which the runner halts at each target and the player marks
 * where it is thought to be. Course and track are first reduced to a scale and to targets sorted
 * by arc length s. Each tick then advances s by the pace while the runner is moving, and returns
 * true when a target is reached. placeMark must follow before the runner can move again, and
 * marking the finish completes the run. The last test covers what is visible in each movement
 * state.
 */
#include "app/scenario/marking_session.h"

#include <gtest/gtest.h>

namespace korvalt {
namespace {

AnalysisControl markingControl(double x, double y, std::optional<int> label = std::nullopt,
                               bool isFinish = false) {
    AnalysisControl c;
    c.pixel = {x, y};
    c.label = label;
    c.isFinish = isFinish;
    return c;
}

// 1 m per pixel over a straight track of 200 px along +x.
MarkingSession straightRun(std::vector<MarkingTarget> targets, bool cp18 = false) {
    const std::vector<Pixel> track{{0, 0}, {200, 0}};
    // 0.2 km over 200 px is 1 m per pixel, so pixel and metre distances have the same value in
    // these tests.
    return MarkingSession(deriveMarking(0.2, polylineOctileLength(track), 30.0), cp18,
                          std::move(targets), track);
}

// At 1 m per pixel a pace of 1/60 min/km is 1 s per km: 100 px per 100 ms tick. 0.6 min/km
// gives 36 ms per pixel, about 2.78 px per tick.
constexpr double kSlowPace = 0.6;

TEST(MarkingTest, ScalesAndTrackGeometry) {
    // The octile length of a segment is its longer side plus 0.414 times the shorter, here 4 +
    // 0.414 * 3. The repeated point adds nothing.
    EXPECT_DOUBLE_EQ(polylineOctileLength({{0, 0}, {3, 4}, {3, 4}}), 4 + 0.41421356237309515 * 3);
    EXPECT_EQ(polylineOctileLength({{1, 1}}), 0.0);
    // 5 km over 2500 px is 2 m per pixel, so the 30 m radius becomes 15 px.
    const MarkingDerived derived = deriveMarking(5.0, 2500.0, 30.0);
    EXPECT_DOUBLE_EQ(derived.klMPerPx, 2.0);
    EXPECT_DOUBLE_EQ(derived.rpPx, 15.0);
    // A zero length is raised to 1 px, which keeps the division for the scale defined.
    EXPECT_DOUBLE_EQ(deriveMarking(1.0, 0.0, 30.0).trackLengthPx, 1.0);

    // Projection picks the nearest 4-px sample; ties keep the earlier one.
    const std::vector<Pixel> track{{0, 0}, {100, 0}, {100, 100}};
    EXPECT_DOUBLE_EQ(projectTargetS(track, {52, 20}), 52.0);
    // The nearest sample is on the second leg at (100, 40), so s is the 100 px of the first leg
    // plus 40.
    EXPECT_DOUBLE_EQ(projectTargetS(track, {130, 40}), 140.0);
    EXPECT_DOUBLE_EQ(projectTargetS(track, {100, 0}), 100.0);
    // Samples every 4 px: 48 and 52 around 50, equally near; the earlier wins.
    EXPECT_DOUBLE_EQ(projectTargetS(track, {50, 0}), 48.0);
    EXPECT_DOUBLE_EQ(projectTargetS(track, {51, 0}), 52.0);
    EXPECT_EQ(projectTargetS({{5, 5}}, {5, 5}), 0.0);

    // Targets are numbered in course order and sorted along the track.
    AnalysisCourse course;
    course.start = Pixel{0, 0};
    course.controls = {markingControl(100, 100), markingControl(40, 0, 31),
                       markingControl(100, 100, std::nullopt, true)};
    // A labelled control keeps its label as its number, and an unlabelled one takes its place in
    // the course. The control and finish at (100, 100) share s = 200 and keep their course order.
    const auto targets = buildMarkingTargets(course, track);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].number, 31);
    EXPECT_DOUBLE_EQ(targets[0].s, 40.0);
    EXPECT_EQ(targets[1].kind, "control");
    EXPECT_EQ(targets[1].number, 1);
    EXPECT_EQ(targets[2].kind, "finish");
    EXPECT_FALSE(targets[2].number.has_value());
}

TEST(MarkingTest, RunnerPoseAlongTheTrack) {
    // A direction needs two points, so an empty track or a single point gives no pose.
    EXPECT_FALSE(pointOnTrackAt({}, 0).has_value());
    EXPECT_FALSE(pointOnTrackAt({{1, 1}}, 0).has_value());

    const std::vector<Pixel> track{{0, 0}, {10, 0}, {10, 0}, {10, 10}};
    auto pose = pointOnTrackAt(track, 15);  // the zero-length segment is skipped
    ASSERT_TRUE(pose.has_value());
    EXPECT_EQ(pose->point, (Pixel{10, 5}));
    EXPECT_EQ(pose->dirX, 0.0);
    EXPECT_EQ(pose->dirY, 1.0);
    // Distances outside the track are clamped to its ends, here to the first point with the
    // direction of the first segment.
    pose = pointOnTrackAt(track, -5);
    EXPECT_EQ(pose->point, (Pixel{0, 0}));
    EXPECT_EQ(pose->dirX, 1.0);
    pose = pointOnTrackAt(track, 1e9);
    EXPECT_EQ(pose->point, (Pixel{10, 10}));

    // When all points coincide there is no segment to take a direction from, so the pose falls
    // back to +x.
    pose = pointOnTrackAt({{3, 4}, {3, 4}, {3, 4}}, 0);
    ASSERT_TRUE(pose.has_value());
    EXPECT_EQ(pose->point, (Pixel{3, 4}));
    EXPECT_EQ(pose->dirX, 1.0);
    EXPECT_EQ(pose->dirY, 0.0);
}

TEST(MarkingTest, ATargetAheadIsTakenWithinTwelvePixelsAndTheRunnerSnapsOntoIt) {
    MarkingSession session = straightRun({{"control", {10, 0}, 10.0, 1}});
    EXPECT_FALSE(session.tick(kSlowPace));  // not moving yet
    session.setMoving(true);
    EXPECT_EQ(session.locomotion(), MarkingLocomotion::run);
    // The first tick already comes within 12 px of the target at s = 10.
    EXPECT_TRUE(session.tick(kSlowPace));
    // The tick alone would give about 2.78 px. That is 7.2 px short of the target, inside the 12
    // px reach, so s jumps to 10.
    EXPECT_DOUBLE_EQ(session.s(), 10.0);
    EXPECT_EQ(session.awaitingIndex(), 0);
    EXPECT_FALSE(session.moving());
    EXPECT_EQ(session.locomotion(), MarkingLocomotion::stopped);
    session.setMoving(true);  // ignored while a stop awaits its mark
    EXPECT_FALSE(session.moving());

    MarkingSession far = straightRun({{"control", {100, 0}, 100.0, 1}});
    far.setMoving(true);
    int ticks = 0;
    // The tick that reaches the target ends the loop before the counter is raised, so ticks counts
    // only those without a stop. The limit of 100 keeps a failing run from looping forever.
    while (!far.tick(kSlowPace) && ticks < 100) {
        ++ticks;
        EXPECT_LT(far.s(), 88.0);
    }
    EXPECT_DOUBLE_EQ(far.s(), 100.0);
    EXPECT_EQ(ticks, 31);  // 31 ticks reach 86.1 px; the 32nd reaches 88.9, inside 12 px

    // No speed, no movement.
    MarkingSession stalled = straightRun({{"control", {100, 0}, 100.0, 1}});
    stalled.setMoving(true);
    // A pace of 0 has no usable speed, so the tick leaves s where it is instead of dividing by
    // zero.
    EXPECT_FALSE(stalled.tick(0.0));
    EXPECT_EQ(stalled.s(), 0.0);
}

TEST(MarkingTest, MarksOneStopAfterAnotherUntilTheFinish) {
    MarkingSession session = straightRun({{"control", {50, 3}, 50.0, 31},
                                          {"control", {50, -3}, 50.0, 45},
                                          {"finish", {200, 0}, 200.0, std::nullopt}});
    EXPECT_FALSE(session.placeMark({0, 0}).has_value());  // nothing awaited
    session.setMoving(true);
    int guard = 0;
    while (!session.tick(kSlowPace) && ++guard < 100) {
    }
    ASSERT_EQ(session.awaitingIndex(), 0);
    const auto mark = session.placeMark({53, 7});
    ASSERT_TRUE(mark.has_value());
    // The mark (53, 7) is off the true point (50, 3) by (3, 4), which is 5 px, and 5 m at this
    // scale.
    EXPECT_DOUBLE_EQ(mark->deltaPx, 5.0);
    EXPECT_DOUBLE_EQ(mark->deltaM, 5.0);
    EXPECT_EQ(mark->number, 31);
    EXPECT_FALSE(session.placeMark({1, 1}).has_value());  // the stop has its mark
    EXPECT_EQ(session.visibleMarks().size(), 1u);
    EXPECT_EQ(session.locomotion(), MarkingLocomotion::stopped);
    EXPECT_FALSE(session.moving());

    // The second stop at the same arc length is reached on the very next tick.
    session.setMoving(true);
    EXPECT_TRUE(session.tick(kSlowPace));
    EXPECT_EQ(session.awaitingIndex(), 1);
    ASSERT_TRUE(session.placeMark({50, -3}).has_value());
    // Both controls are marked, but only the mark at the finish completes the run.
    EXPECT_FALSE(session.isComplete());

    session.setMoving(true);
    guard = 0;
    while (!session.tick(kSlowPace) && ++guard < 100) {
    }
    EXPECT_EQ(session.awaitingIndex(), 2);
    ASSERT_TRUE(session.placeMark({200, 0}).has_value());
    EXPECT_TRUE(session.isComplete());
    session.setMoving(true);
    // Completion blocks all further movement, even after setMoving(true).
    EXPECT_FALSE(session.canAdvanceS());
    EXPECT_FALSE(session.tick(kSlowPace));

    const Json log = session.toLogJson();
    EXPECT_EQ(log["s"], 200.0);
    ASSERT_EQ(log["marks"].size(), 3u);
    EXPECT_EQ(log["marks"][0].dump(), R"({"kind":"control","number":31,"deltaPx":5.0,"deltaM":5.0,)"
                                      R"("true":{"x":50.0,"y":3.0},"marked":{"x":53.0,"y":7.0}})");
    // The finish has no number, and its key is written as null rather than left out.
    EXPECT_EQ(log["marks"][2]["number"], nullptr);
    std::vector<std::string> keys;
    for (const auto& item : log.items()) {
        keys.push_back(item.key());
    }
    // The keys are gathered in the order they are stored, so this fixes their order as well as
    // their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"klMPerPx", "trackLengthPx", "s", "marks"}));
}

TEST(MarkingTest, ACourseWithoutFinishNeverCompletesAndTheEndOfTheTrackStillReachesTargets) {
    // Both stops lie within the last 12 px; once the runner stands at the end of the track each
    // further tick reaches the next one.
    MarkingSession session =
        straightRun({{"control", {199, 0}, 199.0, 1}, {"control", {200, 0}, 200.0, 2}});
    session.setMoving(true);
    std::vector<int> stops;
    for (int i = 0; i < 200 && stops.size() < 2; ++i) {
        // The first tick covers half of the 200 px track and the second reaches its end, so 200
        // rounds are ample for two stops.
        if (session.tick(1.0 / 60.0)) {  // 100 px per tick
            stops.push_back(*session.awaitingIndex());
            session.placeMark({0, 0});
            session.setMoving(true);
        }
    }
    EXPECT_EQ(stops, (std::vector<int>{0, 1}));
    // Without a finish target there is no mark that could complete the run, so it stays open and
    // may still advance after its last stop.
    EXPECT_FALSE(session.isComplete());
    EXPECT_TRUE(session.canAdvanceS());
}

TEST(MarkingTest, RepeatedControlCodesAreSeparateStops) {
    const std::vector<Pixel> track{{0, 0}, {300, 0}};
    AnalysisCourse course;
    course.start = Pixel{0, 0};
    course.controls = {markingControl(100, 0, 31), markingControl(200, 0, 31),
                       markingControl(300, 0, std::nullopt, true)};
    MarkingSession session(deriveMarking(0.3, polylineOctileLength(track), 30.0), false,
                           buildMarkingTargets(course, track), track);
    session.setMoving(true);
    int marked = 0;
    for (int i = 0; i < 1000 && !session.isComplete(); ++i) {
        if (session.tick(kSlowPace)) {
            ASSERT_TRUE(session.placeMark({0, 0}).has_value());
            ++marked;
            session.setMoving(true);
        }
    }
    // Two stops share the number 31. Were stops told apart by number, the mark on the first would
    // also settle the second and the count would fall short of three.
    EXPECT_EQ(marked, 3);
    EXPECT_TRUE(session.isComplete());
    EXPECT_EQ(session.visibleMarks()[1].number, 31);
    // The target index is what separates the two marks numbered 31.
    EXPECT_EQ(session.visibleMarks()[1].targetIndex, 1);
}

TEST(MarkingTest, StopViewAndOverlayVisibility) {
    MarkingSession cp16 = straightRun({{"control", {100, 0}, 100.0, 1}});
    EXPECT_TRUE(cp16.marksHidden());  // ready, fog view, not stopped
    cp16.toggleStopView();            // not offered while ready
    EXPECT_EQ(cp16.stopView(), MarkingStopView::fogSemicircle);
    cp16.setMoving(true);
    cp16.setMoving(false);
    // A runner that has moved once becomes stopped rather than ready when it halts. That is what
    // reveals the marks and makes the view toggle available.
    EXPECT_EQ(cp16.locomotion(), MarkingLocomotion::stopped);
    EXPECT_FALSE(cp16.marksHidden());
    cp16.toggleStopView();
    EXPECT_EQ(cp16.stopView(), MarkingStopView::fullMapNoMe);
    // The full map view hides the runner only during a stop. Once moving, the runner is visible
    // again although the chosen view is kept.
    EXPECT_FALSE(cp16.runnerVisible());
    cp16.setMoving(true);
    EXPECT_TRUE(cp16.runnerVisible());
    EXPECT_EQ(enumPrintable(cp16.locomotion()), "MarkingLocomotion.run");
    EXPECT_EQ(enumPrintable(cp16.stopView()), "MarkingStopView.fullMapNoMe");

    MarkingSession cp18 = straightRun({{"control", {100, 0}, 100.0, 1}}, true);
    EXPECT_TRUE(cp18.showTrackLine());
    // With the cp18 flag set the marks show even in the ready state, where the session above hides
    // them.
    EXPECT_FALSE(cp18.marksHidden());
}

}  // namespace
}  // namespace korvalt
