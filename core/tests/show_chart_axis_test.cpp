/*
 * Checks how chart axes are chosen and how samples are prepared for them. An axis function turns a
 * value range into a NiceAxis of minimum, maximum and step, ticks() expands that into positions,
 * and axisForShowMetric picks the rule for a channel from its samples. Speed is charted as pace,
 * so its axis depends on the same conversion that showSamplesAsPace performs. Much of the table
 * data covers NaN, infinity, empty input and values at a limit, where a plain division or loop
 * would go wrong.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/errors.h"
#include "core/geo/show_chart_axis.h"

namespace korvalt {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares within a few units in the last place, since a bound such as 3.2 - 1 is computed. A NaN
// field would fail, as NaN equals nothing.
void expectAxis(const NiceAxis& actual, const NiceAxis& expected) {
    EXPECT_DOUBLE_EQ(actual.min, expected.min);
    EXPECT_DOUBLE_EQ(actual.max, expected.max);
    EXPECT_DOUBLE_EQ(actual.step, expected.step);
}

TEST(NiceAxisTest, RangeAxesPickTheFirstStepWithAtMostSixIntervals) {
    struct Case {
        double lo, hi;
        NiceAxis expected;
    };
    // For 1..13 the span of 12 needs step 2 for six intervals; rounding the ends outward to 0 and
    // 14 then makes seven. -7..250 ends with fourteen steps of 20, so six is a target, not a
    // limit. Equal ends are widened by 1 on both sides, and a NaN or infinite end gives the 0..1
    // axis.
    const Case cases[] = {
        {1, 13, {0, 14, 2}},
        {-7, 250, {-20, 260, 20}},
        {3.2, 3.2, {2.2, 4.2, 1}},
        {kNaN, 5, {0, 1, 1}},
        {0, kInf, {0, 1, 1}},
        // The maximum is at least one step above the minimum.
        {4, 4.5, {4, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lo << ".." << c.hi);
        expectAxis(niceAxisRange(c.lo, c.hi, kGeneralAxisSteps), c.expected);
    }
    expectAxis(niceHeartRateAxis(100, 180), {100, 180, 20});
    // With no steps to choose from there is no axis to return, so an empty table is an error.
    EXPECT_THROW(niceAxisRange(0, 1, {}), ArgumentError);
}

TEST(NiceAxisTest, AxesFromZeroUseTheirTablesAndTargets) {
    struct Case {
        NiceAxis (*axis)(double);
        double x;
        NiceAxis expected;
    };
    // At 60 a step of 10 gives exactly six intervals and is kept; at 61 it gives 6.1, so the step
    // becomes 20 and the maximum rounds up to 80. Zero, negative and NaN deviations share the
    // 0..50 axis. Counts allow more intervals: 7 keeps step 1.
    const Case cases[] = {
        {niceMeterDeviationAxis, 0, {0, 50, 10}},
        {niceMeterDeviationAxis, -5, {0, 50, 10}},
        {niceMeterDeviationAxis, kNaN, {0, 50, 10}},
        {niceMeterDeviationAxis, 12, {0, 20, 10}},
        {niceMeterDeviationAxis, 60, {0, 60, 10}},
        {niceMeterDeviationAxis, 61, {0, 80, 20}},
        {niceMeterDeviationAxis, 700, {0, 700, 100}},
        {niceCountAxis, 0, {0, 6, 1}},
        {niceCountAxis, 7, {0, 7, 1}},
        {niceCountAxis, 40, {0, 40, 5}},
        {nicePaceAxis, 15, {0, 15, 2.5}},
        {niceElevationAxis, 100, {0, 100, 25}},
        {niceElevationAxis, 10000, {0, 10000, 250}},
        {niceDistanceAxis, 10000, {0, 10000, 2000}},
        // Never below one step.
        {niceDistanceAxis, 0.5, {0, 250, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x = " << c.x);
        expectAxis(c.axis(c.x), c.expected);
    }
}

TEST(NiceAxisTest, TicksAddTheStepUpToTheMaximumWithSlack) {
    // Adding 0.1 ten times gives slightly less than 1 in binary, so the last tick is compared with
    // a tolerance, and the count of 11 shows that none is lost or added.
    const auto ticks = NiceAxis{0, 1, 0.1}.ticks();
    ASSERT_EQ(ticks.size(), 11u);
    EXPECT_EQ(ticks.front(), 0.0);
    EXPECT_NEAR(ticks.back(), 1.0, 1e-9);
    EXPECT_EQ((NiceAxis{-20, 260, 20}.ticks().size()), 15u);

    // A step that is zero, negative or NaN, or a maximum below the minimum, gives the minimum as
    // the single tick.
    EXPECT_EQ((NiceAxis{2, 8, 0}.ticks()), std::vector<double>{2});
    EXPECT_EQ((NiceAxis{2, 8, -1}.ticks()), std::vector<double>{2});
    EXPECT_EQ((NiceAxis{8, 2, 1}.ticks()), std::vector<double>{8});
    EXPECT_EQ((NiceAxis{2, 8, kNaN}.ticks()), std::vector<double>{2});
}

TEST(NiceAxisTest, TicksOfAbsurdAxesStopAtTheCap) {
    // One outlier value would otherwise ask for billions of ticks.
    EXPECT_EQ(niceAxisRange(0, 1e12, kGeneralAxisSteps).ticks().size(), NiceAxis::kMaxTicks);
    // An infinite maximum is never reached by adding steps, so the cap is what ends the list.
    EXPECT_EQ((NiceAxis{0, kInf, 1}.ticks().size()), NiceAxis::kMaxTicks);
    // A step too small to move the value never advances.
    EXPECT_EQ((NiceAxis{1e20, 2e20, 1}.ticks().size()), NiceAxis::kMaxTicks);
    // A huge value seen by the fallback of the last step.
    EXPECT_LE(niceCountAxis(1e15).ticks().size(), NiceAxis::kMaxTicks);
}

TEST(NiceAxisTest, MetricAxesFollowTheChannel) {
    struct Case {
        MetricChannelId channel;
        std::vector<ShowChartSample> samples;
        NiceAxis expected;
    };
    // An elevation of 180 needs 7.2 steps of 25, so the step is 50 and the axis runs from zero to
    // 200. Heart rate starts near its data instead: 95 rounds down to 80 and 171 up to 180, with
    // the NaN skipped. Samples that are all NaN count as none.
    const Case cases[] = {
        {MetricChannelId::speed, {}, {0, 15, 2.5}},
        {MetricChannelId::ele, {}, {0, 100, 25}},
        {MetricChannelId::hr, {}, {100, 180, 20}},
        {MetricChannelId::cad, {}, {0, 1, 1}},
        {MetricChannelId::distance, {}, {0, 1, 1}},
        // 2 m/s is 8.33 min/km, 4 m/s 4.17; the slowest pace sets the axis.
        {MetricChannelId::speed, {{0, 4}, {1, 2}}, {0, 10, 2.5}},
        // Standing still gives no pace at all.
        {MetricChannelId::speed, {{0, 0.01}}, {0, 15, 2.5}},
        {MetricChannelId::ele, {{0, 120}, {1, 180}}, {0, 200, 50}},
        {MetricChannelId::distance, {{0, 0}, {1, 10000}}, {0, 10000, 250}},
        {MetricChannelId::hr, {{0, 95}, {1, kNaN}, {2, 171}}, {80, 180, 20}},
        {MetricChannelId::cad, {{0, 81}, {1, 88}}, {80, 88, 2}},
        {MetricChannelId::power, {{0, kNaN}}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.channel));
        expectAxis(axisForShowMetric(c.channel, c.samples), c.expected);
    }
}

TEST(ShowPaceTest, TurnsSpeedsIntoMinutesPerKilometreAndDropsStanding) {
    // The limit for standing is inclusive: 0.05 m/s is kept as 333.3 min/km, while 0.04 is dropped
    // along with NaN, negative and infinite speeds. Kept samples retain their own times.
    const std::vector<ShowChartSample> speeds = {{0, 5.0},  {1, 0.04}, {2, kNaN},
                                                 {3, 0.05}, {4, -3},   {5, kInf}};
    const auto pace = showSamplesAsPace(speeds);
    ASSERT_EQ(pace.size(), 2u);
    EXPECT_EQ(pace[0].t, 0);
    EXPECT_NEAR(pace[0].y, 10.0 / 3.0, 1e-12);
    EXPECT_EQ(pace[1].t, 3);
    EXPECT_NEAR(pace[1].y, 1000.0 / 3.0, 1e-9);
}

TEST(ShowInterpolationTest, InterpolatesBetweenNeighboursAndHoldsTheEnds) {
    EXPECT_FALSE(interpolateShowSampleY({}, 3).has_value());

    const std::vector<ShowChartSample> one = {{5, 42}};
    for (double t : {-100.0, 5.0, 1e9}) {
        EXPECT_EQ(interpolateShowSampleY(one, t), 42.0);
    }

    // Two samples at time 10 form a jump from 20 to 30. Time 5 is interpolated toward the first of
    // them and time 15 from the second, halfway between 30 and 0.
    const std::vector<ShowChartSample> line = {{0, 10}, {10, 20}, {10, 30}, {20, 0}};
    EXPECT_EQ(interpolateShowSampleY(line, 5), 15.0);
    EXPECT_EQ(interpolateShowSampleY(line, -1), 10.0);
    EXPECT_EQ(interpolateShowSampleY(line, 25), 0.0);
    // At a time shared by two samples, the first of them.
    EXPECT_EQ(interpolateShowSampleY(line, 10), 20.0);
    EXPECT_EQ(interpolateShowSampleY(line, 15), 15.0);
    // NaN compares false with any time, so it gets no value rather than one of the held ends.
    EXPECT_FALSE(interpolateShowSampleY(line, kNaN).has_value());
}

}  // namespace
}  // namespace korvalt
