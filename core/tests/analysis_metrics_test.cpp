#include <gtest/gtest.h>

#include <chrono>
#include <tuple>
#include <vector>

#include "core/geo/leg_stats.h"
#include "core/models/analysis_models.h"

namespace korvalt {
namespace {

using std::chrono::minutes;

// Start (0, 0), a control 100 px east, the finish 200 px further east; stretch 0, legs of
// 10:00 and 30:00.
AnalysisCourse twoLegCourse() {
    AnalysisCourse course;
    course.start = Pixel{0, 0};
    AnalysisControl kp;
    kp.pixel = {100, 0};
    kp.split = minutes(10);
    kp.lpPercent = 0.0;
    AnalysisControl finish;
    finish.pixel = {300, 0};
    finish.split = minutes(30);
    finish.lpPercent = 0.0;
    finish.isFinish = true;
    course.controls = {kp, finish};
    return course;
}

TEST(AnalysisMetricsTest, LegsAreComparedAgainstTheBestPace) {
    const auto metrics = computeAnalysisMetrics(twoLegCourse(), 3.0);
    ASSERT_TRUE(metrics.has_value());
    ASSERT_EQ(metrics->legs.size(), 2u);
    EXPECT_DOUBLE_EQ(metrics->legs[0].minutes, 10.0);
    EXPECT_DOUBLE_EQ(metrics->legs[0].extraPx, 0.0);
    EXPECT_DOUBLE_EQ(metrics->legs[1].minutes, 30.0);
    EXPECT_NEAR(metrics->legs[1].extraPx, 200.0 / 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(metrics->metresPerPx, 10.0);

    // Route stretch lengthens the effective leg but not the scale: with 100 % on the first leg
    // its pace halves to 0.05 min/px and becomes the best.
    AnalysisCourse stretched = twoLegCourse();
    stretched.controls[0].lpPercent = 100.0;
    const auto s = computeAnalysisMetrics(stretched, 3.0);
    ASSERT_TRUE(s.has_value());
    EXPECT_NEAR(s->legs[1].extraPx, (30.0 - 200.0 * 0.05) / 0.15, 1e-9);
    EXPECT_DOUBLE_EQ(s->metresPerPx, 10.0);
}

TEST(AnalysisMetricsTest, OnlyTheLeadingTimedLegsCount) {
    AnalysisCourse course = twoLegCourse();
    course.controls[1].split.reset();
    const auto metrics = computeAnalysisMetrics(course, 3.0);
    ASSERT_TRUE(metrics.has_value());
    ASSERT_EQ(metrics->legs.size(), 1u);
    EXPECT_DOUBLE_EQ(metrics->legs[0].minutes, 10.0);
    EXPECT_DOUBLE_EQ(metrics->legs[0].extraPx, 0.0);
    EXPECT_DOUBLE_EQ(metrics->metresPerPx, 30.0);

    // A split under one whole millisecond stops the walk like a missing one.
    course = twoLegCourse();
    course.controls[1].split = std::chrono::microseconds(400);
    ASSERT_TRUE(computeAnalysisMetrics(course, 3.0).has_value());
    EXPECT_EQ(computeAnalysisMetrics(course, 3.0)->legs.size(), 1u);
    // An untimed leg of no length beyond the timed run does not spoil the result.
    course.controls[1].pixel = course.controls[0].pixel;
    EXPECT_TRUE(computeAnalysisMetrics(course, 3.0).has_value());
}

TEST(AnalysisMetricsTest, DegenerateCoursesGiveNone) {
    struct Case {
        const char* name;
        void (*change)(AnalysisCourse&, double&);
    };
    const Case cases[] = {
        {"coincident pixels",
         [](AnalysisCourse& c, double&) {
             c.controls[0].pixel = {0, 0};
         }},
        {"stretch -100", [](AnalysisCourse& c, double&) { c.controls[1].lpPercent = -100.0; }},
        {"no start", [](AnalysisCourse& c, double&) { c.start.reset(); }},
        {"no finish", [](AnalysisCourse& c, double&) { c.controls[1].isFinish = false; }},
        {"length 0", [](AnalysisCourse&, double& km) { km = 0.0; }},
        {"first leg untimed", [](AnalysisCourse& c, double&) { c.controls[0].split.reset(); }},
        {"first split 0.4 ms",
         [](AnalysisCourse& c, double&) { c.controls[0].split = std::chrono::microseconds(400); }},
    };
    for (const auto& c : cases) {
        AnalysisCourse course = twoLegCourse();
        double km = 3.0;
        c.change(course, km);
        EXPECT_FALSE(computeAnalysisMetrics(course, km).has_value()) << c.name;
    }
}

TEST(LegStatsTest, LegDurationsFromCumulativeTimes) {
    EXPECT_EQ(legDurationsFromCumulative(std::vector<double>{0, 60, 50, 200}),
              (std::vector<double>{60, 0, 150}));
    EXPECT_TRUE(legDurationsFromCumulative(std::vector<double>{0}).empty());
    EXPECT_TRUE(legDurationsFromCumulative({}).empty());
}

TEST(LegStatsTest, BestTimesComeFromPositiveLegsOfOthers) {
    const auto stats = [](std::vector<double> mine, std::vector<std::vector<double>> others) {
        std::vector<std::tuple<int, double, double>> out;
        for (const LegStat& s : legStatsFromSplits(mine, others)) {
            out.emplace_back(s.index, s.mineSec, s.bestSec);
        }
        return out;
    };
    using Rows = std::vector<std::tuple<int, double, double>>;
    EXPECT_EQ(stats({0, 100, 250}, {{0, 90, 260, 400}}), (Rows{{0, 100, 90}, {1, 150, 150}}));
    // A competitor's 0 s leg (a missing punch) is never the best; a shorter list still counts.
    EXPECT_EQ(stats({0, 100, 250}, {{0, 0, 200}, {0, 95}}), (Rows{{0, 100, 95}, {1, 150, 150}}));
    // An own leg of 0 s stays the best.
    EXPECT_EQ(stats({0, 100, 100}, {{0, 80, 90}}), (Rows{{0, 100, 80}, {1, 0, 0}}));
    EXPECT_EQ(stats({0}, {{0, 10}}), Rows{});
}

}  // namespace
}  // namespace korvalt
