/*
 * Exercises the functions that edit, slice, time and join the legs of a drawn track, all against
 * one square course. An edit takes a track and a leg index, returns a new track and writes the
 * leg's stretch percentage into the course it was given. The slicing and retiming checks rest on
 * leg windows, which are running sums of the leg minutes, so a point belongs to a leg by its time.
 * Most cases sit in tables run by one loop, with tolerances probed by values just inside and just
 * outside them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "core/geo/manual_path.h"
#include "core/geo/octile.h"
#include "core/models/analysis_models.h"
#include "core/models/mode_tracks.h"

namespace korvalt {
namespace {

using std::chrono::seconds;

using Points = std::vector<PixelTrackPoint>;

// Start (0, 0), C1 (100, 0), C2 (100, 100), finish (0, 100).
AnalysisCourse squareCourse() {
    AnalysisCourse course;
    course.start = Pixel{0, 0};
    // Neighbouring points are 100 px apart along one axis, so each straight leg has an octile
    // length of exactly 100 and any excess in pixels is also the stretch in percent.
    for (const Pixel& p : {Pixel{100, 0}, Pixel{100, 100}, Pixel{0, 100}}) {
        AnalysisControl control;
        control.pixel = p;
        course.controls.push_back(control);
    }
    course.controls.back().isFinish = true;
    return course;
}

// Windows follow from the running sum: minutes {1, 2, 3} put the legs at 0 to 60, 60 to 180 and
// 180 to 360 seconds.
AnalysisMetrics metricsOfMinutes(std::vector<double> minutes) {
    AnalysisMetrics metrics;
    for (double m : minutes) {
        metrics.legs.push_back({m, 0.0});
    }
    return metrics;
}

PixelTrack manual(Points points) {
    return PixelTrack{PixelTrackSource::manualB, std::move(points)};
}

void expectPoints(const Points& actual, const Points& expected, const char* name) {
    // A length mismatch leaves this helper before the loop could index past the shorter list; the
    // calling test itself runs on.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << name << " point " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << name << " point " << i;
        EXPECT_NEAR(actual[i].tSec, expected[i].tSec, 1e-9) << name << " point " << i;
    }
}

enum class Edit { insertTip, undo, close };

TEST(MapPlanLegEditTest, EditsOfTheFirstLegBuildTimeAndMeasureIt) {
    // (octile((0,0),(50,30)) + octile((50,30),(100,0))) / 100 - 1, in percent.
    const double oneBendLp = 24.852813742385706;
    struct Case {
        const char* name;
        Points track;
        Edit edit;
        // Time at which the leg reaches its control. None, or anything below one millisecond,
        // leaves the closing point 1 ms after the point before it.
        std::optional<Duration> targetEnd;
        Pixel tip;                       // for pathInsertTip
        std::optional<Points> expected;  // none: the edit returns none
        // The stretch expected in the course after the edit. An open leg is measured as if it ran
        // straight on from its last bend to the control, so the first bend already gives the same
        // figure as the closed leg.
        double lpPercent;
    };
    // Points of an open leg carry placeholder times 1 ms apart. Closing replaces them with shares
    // of the leg's time: the bend lies at 62.43 of 124.85 px, so it gets half of 300 s, which is
    // 150 s.
    const Case cases[] = {
        {"first bend on a start-only track",
         {{0, 0, 0}},
         Edit::insertTip,
         seconds{300},
         {50, 30},
         Points{{0, 0, 0}, {50, 30, 0.001}},
         oneBendLp},
        {"closing the one-bend leg spreads the leg time by octile length",
         {{0, 0, 0}, {50, 30, 0.001}},
         Edit::close,
         seconds{300},
         {},
         Points{{0, 0, 0}, {50, 30, 150}, {100, 0, 300}},
         oneBendLp},
        {"undo on the open one-bend leg",
         {{0, 0, 0}, {50, 30, 0.001}},
         Edit::undo,
         seconds{300},
         {},
         Points{{0, 0, 0}},
         0.0},
        {"undo on the closed one-bend leg drops the bend and the target",
         {{0, 0, 0}, {50, 30, 150}, {100, 0, 300}},
         Edit::undo,
         seconds{300},
         {},
         Points{{0, 0, 0}},
         0.0},
        {"undo with nothing to remove",
         {{0, 0, 0}},
         Edit::undo,
         seconds{300},
         {},
         std::nullopt,
         -1.0},
        {"closing without a bend, timed",
         {{0, 0, 0}},
         Edit::close,
         seconds{300},
         {},
         Points{{0, 0, 0}, {100, 0, 300}},
         0.0},
        {"closing without a bend, no target end",
         {{0, 0, 0}},
         Edit::close,
         std::nullopt,
         {},
         Points{{0, 0, 0}, {100, 0, 0.001}},
         0.0},
        {"a target end under one millisecond counts as none",
         {{0, 0, 0}},
         Edit::close,
         std::chrono::microseconds{900},
         {},
         Points{{0, 0, 0}, {100, 0, 0.001}},
         0.0},
        {"a second bend keeps the first",
         {{0, 0, 0}, {50, 30, 0.001}},
         Edit::insertTip,
         seconds{300},
         {70, 30},
         Points{{0, 0, 0}, {50, 30, 0.001}, {70, 30, 0.002}},
         (octileLength({0, 0}, {50, 30}) + 20 + octileLength({70, 30}, {100, 0}) - 100)},
        {"later legs stay when the first is closed",
         {{0, 0, 0}, {50, 30, 0.001}, {100, 0, 300}, {120, 50, 400}, {100, 100, 600}},
         Edit::close,
         seconds{300},
         {},
         Points{{0, 0, 0}, {50, 30, 150}, {100, 0, 300}, {120, 50, 400}, {100, 100, 600}},
         oneBendLp},
    };
    for (const auto& c : cases) {
        AnalysisCourse course = squareCourse();
        // A stretch of -1 cannot come from measuring these legs, so finding it afterwards proves
        // that an undo with nothing to remove left the course alone.
        course.controls[0].lpPercent = -1.0;  // shows whether the edit wrote it
        const PixelTrack track = manual(c.track);
        // Undo is the one edit that can return none; the other two return a track directly, and
        // the optional holds either kind.
        std::optional<PixelTrack> result;
        switch (c.edit) {
            case Edit::insertTip:
                result = pathInsertTip(track, 0, course, Duration{0}, PixelTrackSource::manualB,
                                       c.targetEnd, {70, 30});
                if (c.track.size() == 1) {
                    result = pathInsertTip(track, 0, course, Duration{0}, PixelTrackSource::manualB,
                                           c.targetEnd, {50, 30});
                }
                break;
            case Edit::undo:
                result = pathUndoBend(track, 0, course, Duration{0}, PixelTrackSource::manualB,
                                      c.targetEnd);
                break;
            case Edit::close:
                result = pathCloseToTarget(track, 0, course, Duration{0}, PixelTrackSource::manualB,
                                           c.targetEnd);
                break;
        }
        // This must stop the test on a mismatch, because the expected points are dereferenced
        // below whenever there is a result.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
        if (result) {
            expectPoints(result->points, *c.expected, c.name);
            EXPECT_EQ(result->source, PixelTrackSource::manualB) << c.name;
        }
        EXPECT_NEAR(course.controls[0].lpPercent, c.lpPercent, 1e-9) << c.name;
        // Only the edited leg's stretch is written.
        EXPECT_EQ(course.controls[1].lpPercent, kDefaultStretchLp) << c.name;
    }
}

TEST(MapPlanLegEditTest, InvalidLegIndexLeavesEverythingAlone) {
    const PixelTrack track = manual({{0, 0, 0}, {50, 30, 0.001}});
    // The course has three controls, so valid legs are 0 to 2 and these two indices lie just
    // outside on either side.
    for (int leg : {-1, 3}) {
        AnalysisCourse course = squareCourse();
        const auto inserted = pathInsertTip(track, leg, course, Duration{0},
                                            PixelTrackSource::brownianA, seconds{300}, {5, 5});
        // The call asked for brownianA; getting manualB back shows that the track is returned as
        // it was, source included.
        EXPECT_EQ(inserted.source, PixelTrackSource::manualB);
        expectPoints(inserted.points, track.points, "insert");
        expectPoints(pathCloseToTarget(track, leg, course, Duration{0}, PixelTrackSource::brownianA,
                                       seconds{300})
                         .points,
                     track.points, "close");
        EXPECT_FALSE(
            pathUndoBend(track, leg, course, Duration{0}, PixelTrackSource::manualB, seconds{300}));
        for (const auto& c : course.controls) {
            EXPECT_EQ(c.lpPercent, kDefaultStretchLp);
        }
    }
    // Without a start the last control has no from point, so its leg is not valid either.
    AnalysisCourse noStart = squareCourse();
    noStart.start.reset();
    EXPECT_FALSE(
        pathUndoBend(track, 2, noStart, Duration{0}, PixelTrackSource::manualB, std::nullopt));
}

TEST(MapPlanLegEditTest, NewBendReplacesAGridWalkButNotAHandDrawnPath) {
    // A leg of the from point and `steps` steps, the first `shortSteps` of them `shortPx` long,
    // the rest 20 px. A grid walk has at least 6 waypoints and more than 70 % of its steps at most
    // 2.5 px long.
    auto legOf = [](int steps, int shortSteps, double shortPx) {
        Points points{{0, 0, 0}};
        double x = 0;
        // The short steps come first and the points run along y = 0. None of the rows below gets
        // as far as x = 100, so the leg stays open and short of C1.
        for (int k = 1; k <= steps; ++k) {
            x += k <= shortSteps ? shortPx : 20.0;
            points.push_back({x, 0, k * 0.001});
        }
        return points;
    };
    struct Case {
        const char* name;
        int steps;
        int shortSteps;
        double shortPx;
        // A reset leaves the from point and the new tip, 2 points. A kept leg has its from point,
        // its steps and the tip: 10 steps give 12 points, 4 steps give 6.
        std::size_t expectedSize;
    };
    // The rows come in pairs around each limit: 8 of 10 short steps against exactly 7, a length of
    // 2.5 px against 2.6, and six waypoints against five. The share must exceed 70 %, while the
    // length limit and the waypoint minimum include their own value.
    const Case cases[] = {
        {"80 % short steps: a grid walk, reset", 10, 8, 2.0, 2},
        {"exactly 70 % short steps: kept", 10, 7, 2.0, 12},
        {"80 % steps of exactly 2.5 px: a grid walk, reset", 10, 8, 2.5, 2},
        {"80 % steps of 2.6 px: kept", 10, 8, 2.6, 12},
        {"six waypoints of short steps: a grid walk, reset", 5, 5, 2.0, 2},
        {"five waypoints of short steps: kept", 4, 4, 2.0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisCourse course = squareCourse();
        const PixelTrack result =
            pathInsertTip(manual(legOf(c.steps, c.shortSteps, c.shortPx)), 0, course, Duration{0},
                          PixelTrackSource::manualB, std::nullopt, {70, 40});
        ASSERT_EQ(result.points.size(), c.expectedSize);
        EXPECT_EQ(result.points.front().x, 0.0);
        EXPECT_EQ(result.points.back().x, 70.0);
        EXPECT_EQ(result.points.back().y, 40.0);
        // Placeholder times run on without a gap in both outcomes: the tip is at 0.001 s after a
        // reset and at 0.011 s in a kept leg of 12 points.
        EXPECT_NEAR(result.points.back().tSec, (c.expectedSize - 1) * 0.001, 1e-12);
    }
}

TEST(MapPlanLegSliceTest, ThisLegPointsStopAtTheTargetAndBeforeLaterControls) {
    // C2 and the finish are the controls after the leg under test, whose own target is C1.
    const std::vector<Pixel> later{{100, 100}, {0, 100}};
    const Pixel target{100, 0};
    struct Case {
        const char* name;
        Points track;
        std::optional<double> targetEnd;
        double legStart;
        Points expected;
    };
    // In the first row (101, 99) is 1.41 px from C2, inside the 1.5 px limit. The walk ends there,
    // so the later point lying exactly on C1 is not picked up. In the second row (100.5, 1) is
    // 1.12 px from C1 and counts as reaching it, which cuts off (70, 10).
    const Case cases[] = {
        {"a point within 1.5 px of C2 ends the slice before it",
         {{0, 0, 0}, {50, 30, 1}, {101, 99, 2}, {100, 0, 3}},
         std::nullopt,
         0,
         {{0, 0, 0}, {50, 30, 1}}},
        {"the point reaching the target is the last taken",
         {{0, 0, 0}, {50, 30, 1}, {100.5, 1, 2}, {70, 10, 3}},
         std::nullopt,
         0,
         {{0, 0, 0}, {50, 30, 1}, {100.5, 1, 2}}},
        {"a first point at the target does not stop the walk",
         {{100, 0, 0}, {50, 30, 1}},
         std::nullopt,
         0,
         {{100, 0, 0}, {50, 30, 1}}},
        {"points before the leg start are passed over",
         {{0, 0, 0}, {50, 30, 1}},
         std::nullopt,
         1,
         {{50, 30, 1}}},
        {"points after the target end stop the walk",
         {{0, 0, 0}, {50, 30, 1}, {60, 30, 2}},
         1.0,
         0,
         {{0, 0, 0}, {50, 30, 1}}},
    };
    for (const auto& c : cases) {
        expectPoints(sliceThisLegPoints(later, target, c.targetEnd, manual(c.track), c.legStart),
                     c.expected, c.name);
    }
    // The window is 1 to 2 s. The first point is 0.9 microseconds early and still gets in; the
    // last is 1.1 microseconds late and stays out.
    expectPoints(sliceLegPoints(manual({{0, 0, 0.9999991}, {1, 0, 1.5}, {2, 0, 2.0000011}}), 1, 2),
                 {{0, 0, 0.9999991}, {1, 0, 1.5}}, "window widened by 1e-6 s");
}

TEST(MapPlanLegSliceTest, LegPathEmptyUntilSomethingBesidesTheFromPointIsDrawn) {
    const AnalysisCourse course = squareCourse();
    // Five minutes per leg gives windows of 0 to 300, 300 to 600 and 600 to 900 seconds.
    const AnalysisMetrics metrics = metricsOfMinutes({5, 5, 5});
    struct Case {
        const char* name;
        std::optional<Points> track;
        int leg;
        bool empty;
    };
    // A second point half a pixel from the from point still counts as nothing drawn. In the
    // second-leg row the point at 300 s is that leg's own from point, so the leg is empty although
    // the track has two points.
    const Case cases[] = {
        {"closed straight leg", Points{{0, 0, 0}, {100, 0, 300}}, 0, false},
        {"only the from point", Points{{0, 0, 0}}, 0, true},
        {"two points at the from point", Points{{0, 0, 0}, {0.5, 0, 0.001}}, 0, true},
        {"an open bend", Points{{0, 0, 0}, {50, 30, 0.001}}, 0, false},
        {"no track", std::nullopt, 0, true},
        {"empty track", Points{}, 0, true},
        {"second leg has no points in its window", Points{{0, 0, 0}, {100, 0, 300}}, 1, true},
        {"index beyond the controls", Points{{0, 0, 0}, {100, 0, 300}}, 3, true},
    };
    for (const auto& c : cases) {
        // A missing track and a track without points are separate inputs, and both must give an
        // empty leg.
        std::optional<PixelTrack> track;
        if (c.track) {
            track = manual(*c.track);
        }
        EXPECT_EQ(isLegPathEmpty(c.leg, course, metrics, track), c.empty) << c.name;
    }
    // The track does have points for the second leg, but with one leg time there is no window to
    // find them in.
    EXPECT_TRUE(
        isLegPathEmpty(1, course, metricsOfMinutes({5}), manual({{100, 0, 300}, {100, 100, 600}})))
        << "leg without a time";
}

TEST(MapPlanLegTimesTest, LegWindowsAndStitching) {
    const AnalysisMetrics metrics = metricsOfMinutes({1, 2, 3});
    EXPECT_EQ(legStartSec(metrics, 0), 0.0);
    EXPECT_EQ(legStartSec(metrics, 2), 180.0);
    // An index past the end sums every leg there is, 60 + 120 + 180, whereas legEndSec answers 0
    // for an index outside the legs.
    EXPECT_EQ(legStartSec(metrics, 7), 360.0);
    EXPECT_EQ(legEndSec(metrics, 1), 180.0);
    EXPECT_EQ(legEndSec(metrics, 3), 0.0);
    EXPECT_EQ(legEndSec(metrics, -1), 0.0);

    const PixelTrack track{PixelTrackSource::gps, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}}};
    const Points fresh{{9, 9, 1}, {8, 8, 1.5}};
    // Both ends of the range belong to the replaced part: the old points at 1 s and 2 s go, those
    // at 0 s and 3 s stay around the fresh ones. The source is taken from the argument, not from
    // the old track.
    const PixelTrack stitched = stitchTrack(track, fresh, PixelTrackSource::brownianA, 1, 2);
    EXPECT_EQ(stitched.source, PixelTrackSource::brownianA);
    expectPoints(stitched.points, {{0, 0, 0}, {9, 9, 1}, {8, 8, 1.5}, {3, 0, 3}}, "stitch");

    const PixelTrack start = startOnlyTrack(PixelTrackSource::manualB, {4, 5});
    EXPECT_EQ(start.source, PixelTrackSource::manualB);
    expectPoints(start.points, {{4, 5, 0}}, "start only");
}

TEST(MapPlanRetimeTest, EachControlOnceAtItsCumulativeTime) {
    const AnalysisCourse course = squareCourse();
    // The control points already carry the right cumulative times of 60, 180 and 360 s, while the
    // bends do not. The last point comes after the finish time and is missing from the retimed
    // results.
    const PixelTrack drawn = manual({{0, 0, 0},
                                     {50, -20, 10},
                                     {100, 0, 60},
                                     {130, 50, 70},
                                     {100, 100, 180},
                                     {50, 120, 200},
                                     {0, 100, 360},
                                     {-20, 100, 400}});

    struct Case {
        const char* name;
        std::vector<double> minutes;
        Points track;
        Points expected;
    };
    // The first bend is 58.28 px from the start and from C1, so it moves from 10 s to half of 60
    // s. The bend at (130, 50) also lies midway by octile length, which puts it at 60 + 60 = 120
    // s, and (50, 120) lands at 180 + 90 = 270 s.
    const Case cases[] = {
        {"bends take their share of the time left to the control",
         {1, 2, 3},
         drawn.points,
         {{0, 0, 0},
          {50, -20, 30},
          {100, 0, 60},
          {130, 50,
           60 + 120 * octileLength({100, 0}, {130, 50}) /
                    (octileLength({100, 0}, {130, 50}) + octileLength({130, 50}, {100, 100}))},
          {100, 100, 180},
          {50, 120, 270},
          {0, 100, 360}}},
        {"a leg with no points in its window is the straight leg",
         {1, 2, 3},
         {{0, 0, 0}, {50, -20, 10}, {100, 0, 60}},
         {{0, 0, 0}, {50, -20, 30}, {100, 0, 60}, {100, 100, 180}, {0, 100, 360}}},
        {"only two legs timed: ends at C2",
         {1, 2},
         drawn.points,
         {{0, 0, 0},
          {50, -20, 30},
          {100, 0, 60},
          {130, 50,
           60 + 120 * octileLength({100, 0}, {130, 50}) /
                    (octileLength({100, 0}, {130, 50}) + octileLength({130, 50}, {100, 100}))},
          {100, 100, 180}}},
        {"metrics with more legs than controls: the extra legs are ignored",
         {1, 2, 3, 4, 5},
         {{0, 0, 0}, {100, 0, 60}},
         {{0, 0, 0}, {100, 0, 60}, {100, 100, 180}, {0, 100, 360}}},
    };
    for (const auto& c : cases) {
        const PixelTrack result =
            retimeTrackFromLeg(course, metricsOfMinutes(c.minutes), manual(c.track));
        EXPECT_EQ(result.source, PixelTrackSource::manualB) << c.name;
        expectPoints(result.points, c.expected, c.name);
    }

    // Nothing to retime.
    EXPECT_TRUE(retimeTrackFromLeg(course, metricsOfMinutes({1}), manual({})).points.empty());
    // Without leg times there is nothing to spread, so the points come back as drawn, including
    // the one after the finish.
    expectPoints(retimeTrackFromLeg(course, AnalysisMetrics{}, drawn).points, drawn.points,
                 "no legs");
}

TEST(MapPlanRetimeTest, TimedTrackLimitAndClipping) {
    auto withSplits = [](std::vector<std::optional<Duration>> splits) {
        AnalysisCourse course = squareCourse();
        // Splits are assigned by control index, so a list may hold at most the course's three
        // entries.
        for (std::size_t i = 0; i < splits.size(); ++i) {
            course.controls[i].split = splits[i];
        }
        return course;
    };
    using std::chrono::microseconds;
    // Splits are added up until the first missing one: 60 + 120 = 180 s.
    EXPECT_EQ(maxTimedTrackSec(withSplits({seconds{60}, seconds{120}, std::nullopt})), 180.0);
    // Each split counts in whole milliseconds: 60,400 microseconds become 60 ms, and 0.06 + 1 + 1
    // gives 2.06 s.
    EXPECT_EQ(maxTimedTrackSec(withSplits({microseconds{60'400}, seconds{1}, seconds{1}})), 2.06);
    EXPECT_FALSE(maxTimedTrackSec(withSplits({std::nullopt, seconds{120}, seconds{60}})));
    // Cut to whole milliseconds, 900 microseconds is zero and counts as no split; as the first one
    // fails, there is no limit at all.
    EXPECT_FALSE(maxTimedTrackSec(withSplits({microseconds{900}, seconds{120}, seconds{60}})));
    AnalysisCourse noStart = withSplits({seconds{60}, seconds{60}, seconds{60}});
    noStart.start.reset();
    EXPECT_FALSE(maxTimedTrackSec(noStart));

    // The second point is 0.9 microseconds over the limit of 10 s and is kept; the third is 2
    // microseconds over and is cut.
    const Points points{{0, 0, 0}, {1, 0, 10.0000009}, {2, 0, 10.000002}};
    expectPoints(clipTrackToMaxSec(points, 10.0), {{0, 0, 0}, {1, 0, 10.0000009}}, "clip");
    expectPoints(clipTrackToMaxSec(points, std::nullopt), points, "no maximum");
}

}  // namespace
}  // namespace korvalt
