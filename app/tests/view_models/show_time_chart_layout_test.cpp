#include "app/view_models/show_time_chart_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvalt {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr double kTimeChartNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTimeChartInf = std::numeric_limits<double>::infinity();

std::vector<std::string> timeChartTexts(const std::vector<ChartText>& items) {
    std::vector<std::string> out;
    for (const ChartText& t : items) {
        out.push_back(t.text);
    }
    return out;
}

ShowTimeChartInput compass(std::vector<double> ys, double threshold) {
    ShowTimeChartInput in;
    in.selection = GpsShowCompass{};
    in.tFinishSec = 100;
    in.compassThresholdDeg = threshold;
    for (std::size_t i = 0; i < ys.size(); ++i) {
        in.samples.push_back({10.0 * static_cast<double>(i), ys[i]});
    }
    return in;
}

ShowTimeChartInput speed(std::vector<double> metresPerSecond) {
    ShowTimeChartInput in;
    in.selection = GpsShowMetric{MetricChannelId::speed};
    in.tFinishSec = 100;
    for (std::size_t i = 0; i < metresPerSecond.size(); ++i) {
        in.samples.push_back({10.0 * static_cast<double>(i), metresPerSecond[i]});
    }
    in.kpMarkers = {{1, 31, 20, 500, false}};
    return in;
}

TEST(ShowTimePlotLayout, NeedsAPlotOfEightPixelsEachWay) {
    ShowTimeChartInput in;
    const auto fits = layoutShowTimePlot(in, 68, 64);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->plot, (ChartRect{48, 28, 56, 36}));
    EXPECT_FALSE(layoutShowTimePlot(in, 67, 64));
    EXPECT_FALSE(layoutShowTimePlot(in, 68, 63));
    EXPECT_FALSE(layoutShowTimePlot(in, kTimeChartNaN, 300));
}

TEST(ShowTimePlotLayout, AZeroFinishGivesAOneSecondAxis) {
    ShowTimeChartInput in;
    for (double finish : {0.0, -20.0, kTimeChartNaN}) {
        in.tFinishSec = finish;
        const auto layout = layoutShowTimePlot(in, 400, 300);
        ASSERT_TRUE(layout);
        EXPECT_THAT(timeChartTexts(layout->timeLabels),
                    ElementsAre("00:00:00", "00:00:00", "00:00:00", "00:00:00", "00:00:01"));
        for (int i = 0; i <= 4; ++i) {
            EXPECT_EQ(layout->timeLabels[i].topLeft, (ChartPoint{48 + i * 85.0 - 18, 276})) << i;
            EXPECT_EQ(layout->timeLabels[i].anchor, ChartTextAnchor::topLeft) << i;
        }
    }
}

// A time axis beyond 99 hours shows every hour rather than a capped time that looks real.
TEST(ShowTimePlotLayout, TimesFromAHundredHoursShowAllTheirHours) {
    ShowTimeChartInput in;
    in.tFinishSec = 4 * 100000.0;  // 111:06:40
    const auto layout = layoutShowTimePlot(in, 400, 300);
    ASSERT_TRUE(layout);
    EXPECT_THAT(timeChartTexts(layout->timeLabels),
                ElementsAre("00:00:00", "27:46:40", "55:33:20", "83:20:00", "111:06:40"));
    EXPECT_EQ(showChartTimeText(99 * 3600 + 59 * 60 + 59.4), "99:59:59");
    EXPECT_EQ(showChartCaption(60, 360000), "T_play 00:01:00  \u00B7  T_finish 100:00:00");
}

TEST(ShowTimePlotLayout, CompassGridFollowsTheThreshold) {
    struct Case {
        std::vector<double> ys;
        double threshold;
        double yMax;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {{-2, 1.5, 2}, 3, 3, {"3°", "-3°"}},
        {{1, 7}, 3, 9, {"3°", "-3°", "6°", "-6°", "9°", "-9°"}},
        {{1}, 0, 3, {"3°", "-3°"}},
        {{1}, -1, 3, {"3°", "-3°"}},
        {{1}, kTimeChartNaN, 3, {"3°", "-3°"}},
        {{1}, kTimeChartInf, 3, {"3°", "-3°"}},
        {{}, 3, 3, {"3°", "-3°"}},
    };
    for (const Case& c : cases) {
        const auto layout = layoutShowTimePlot(compass(c.ys, c.threshold), 400, 300);
        ASSERT_TRUE(layout);
        EXPECT_DOUBLE_EQ(layout->yMax, c.yMax) << c.threshold;
        EXPECT_DOUBLE_EQ(layout->yMin, -c.yMax);
        EXPECT_THAT(timeChartTexts(layout->yLabels), ElementsAreArray(c.labels)) << c.threshold;
        // A dashed line per label and one more, unlabelled, on zero.
        ASSERT_EQ(layout->gridLines.size(), c.labels.size() + 1);
        const ChartLine& zero = layout->gridLines.back();
        EXPECT_TRUE(zero.dashed);
        EXPECT_DOUBLE_EQ(zero.from.y, (28 + 272) / 2.0);
        EXPECT_EQ(zero.from.x, 48);
        EXPECT_EQ(zero.to.x, 388);
    }
}

// Every multiple of a small threshold gets its line and label; only an absurdly small stored
// threshold is bounded.
TEST(ShowTimePlotLayout, ASmallCompassThresholdDrawsEveryMultiple) {
    const auto layout = layoutShowTimePlot(compass({1, 14}, 1), 400, 300);
    ASSERT_TRUE(layout);
    EXPECT_DOUBLE_EQ(layout->yMax, 14);
    ASSERT_EQ(layout->gridLines.size(), 2u * 14 + 1);
    ASSERT_EQ(layout->yLabels.size(), 2u * 14);
    for (int k = 1; k <= 14; ++k) {
        const ChartText& above = layout->yLabels[2 * (k - 1)];
        EXPECT_EQ(above.text, std::to_string(k) + "°");
        EXPECT_EQ(layout->yLabels[2 * (k - 1) + 1].text, "-" + std::to_string(k) + "°");
        EXPECT_EQ(above.anchor, ChartTextAnchor::topLeft);
        EXPECT_DOUBLE_EQ(above.topLeft.x, 4);
        EXPECT_DOUBLE_EQ(above.topLeft.y, 150 - k * (122.0 / 14) - 7);
    }

    const auto tiny = layoutShowTimePlot(compass({1, 7}, 0.001), 400, 300);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->gridLines.size(), 2u * 1000 + 1);
}

TEST(ShowTimePlotLayout, CompassSamplesStandOnStemsFromZero) {
    ShowTimeChartInput in = compass({2, kTimeChartNaN, -2}, 3);
    in.kpMarkers = {{1, 31, 5, 0, false}};
    const auto layout = layoutShowTimePlot(in, 400, 300);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->stems.size(), 2u);  // the NaN sample is skipped
    EXPECT_DOUBLE_EQ(layout->stems[0].from.y, 150);
    EXPECT_LT(layout->stems[0].to.y, 150);
    EXPECT_GT(layout->stems[1].to.y, 150);
    ASSERT_EQ(layout->dots.size(), 3u);  // two samples and the control
    EXPECT_EQ(layout->dots.back().fill, 0xFFFF5252u);
    EXPECT_EQ(layout->dots.back().ring, std::nullopt);
    EXPECT_FALSE(layout->series);
}

TEST(ShowTimePlotLayout, SpeedIsDrawnAsPaceOnItsOwnAxis) {
    const auto standing = layoutShowTimePlot(speed({0.01, 0.04, kTimeChartNaN}), 400, 300);
    ASSERT_TRUE(standing);
    EXPECT_THAT(timeChartTexts(standing->yLabels), ElementsAre("0.0", "0.3", "0.5", "0.8", "1.0"));
    EXPECT_FALSE(standing->series);
    EXPECT_TRUE(standing->dots.empty());

    const auto running = layoutShowTimePlot(speed({2.5, 3, 4}), 400, 300);
    ASSERT_TRUE(running);
    EXPECT_DOUBLE_EQ(running->yMin, 0);
    EXPECT_DOUBLE_EQ(running->yMax, 7.5);
    EXPECT_THAT(timeChartTexts(running->yLabels), ElementsAre("0.0", "2.5", "5.0", "7.5"));
    ASSERT_TRUE(running->series);
    ASSERT_EQ(running->series->points.size(), 3u);
    // 2.5 m/s is 6.67 min/km: two thirds of the way up the 7.5 axis minus a little.
    EXPECT_NEAR(running->series->points[0].y, 272 - 6.6667 / 7.5 * 244, 0.01);
    ASSERT_EQ(running->dots.size(), 1u);
    EXPECT_EQ(running->dots[0].ring, 0xFFFFFFFFu);
}

TEST(ShowTickLabel, FollowsTheStepAndTheSize) {
    struct Case {
        double value;
        std::optional<double> step;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{{1500, 250, "1500"},
                                           {1500, std::nullopt, "1.5k"},
                                           {250, std::nullopt, "250"},
                                           {12.34, std::nullopt, "12.3"},
                                           {0.25, std::nullopt, "0.3"},
                                           {7.5, 2.5, "7.5"},
                                           {-2000, std::nullopt, "-2.0k"}}) {
        EXPECT_EQ(showTickLabel(c.value, c.step), c.text) << c.value;
    }
}

TEST(ShowTimePlotLayout, ASingleSampleGivesDotsButNoLine) {
    ShowTimeChartInput in;
    in.tFinishSec = 100;
    in.samples = {{50, 800}};
    in.kpMarkers = {{1, 31, 20, 400, false}, {2, std::nullopt, 80, 900, false}};
    const auto layout = layoutShowTimePlot(in, 400, 300);
    ASSERT_TRUE(layout);
    EXPECT_FALSE(layout->series);
    ASSERT_EQ(layout->dots.size(), 2u);
    EXPECT_DOUBLE_EQ(layout->dots[0].centre.y, layout->dots[1].centre.y);
    // 900 m of course: the distance axis reaches 1000 in steps of 250.
    EXPECT_DOUBLE_EQ(layout->yMax, 1000);
    EXPECT_THAT(timeChartTexts(layout->yLabels), ElementsAre("0", "250", "500", "750", "1000"));
    EXPECT_THAT(timeChartTexts(layout->eventLabels),
                ElementsAre("1 #31", "00:00:20  400 m", "2 ", "00:01:20  900 m"));
}

TEST(ShowTimePlotLayout, MarkersBeyondTheAxisClampAndAlternateTheirLabels) {
    ShowTimeChartInput in;
    in.tFinishSec = 100;
    in.samples = {{0, 0}, {100, 1000}};
    in.kpMarkers = {{1, 31, -10, 0, false}, {2, 32, 150, 500, false}, {3, {}, 200, 1000, true}};
    in.transformEventTimesSec = {50};
    const auto layout = layoutShowTimePlot(in, 400, 300);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->eventLines.size(), 4u);
    EXPECT_EQ(layout->eventLines[0].color, 0xFFCE93D8u);
    EXPECT_EQ(layout->eventLines[1].from.x, 48);
    EXPECT_EQ(layout->eventLines[2].from.x, 388);
    EXPECT_EQ(layout->eventLines[1].color, 0xB3FF8A80u);
    const std::vector<ChartText>& labels = layout->eventLabels;
    ASSERT_EQ(labels.size(), 7u);
    EXPECT_EQ(labels[0].text, "T");
    EXPECT_EQ(labels[0].topLeft, (ChartPoint{220, 30}));
    EXPECT_EQ(labels[1].topLeft, (ChartPoint{50, 28}));
    EXPECT_EQ(labels[2].topLeft, (ChartPoint{50, 38}));
    EXPECT_EQ(labels[3].topLeft, (ChartPoint{390, 42}));
    EXPECT_EQ(labels[4].topLeft, (ChartPoint{390, 52}));
    EXPECT_EQ(labels[5].topLeft, (ChartPoint{390, 28}));
    EXPECT_EQ(labels[5].text, "F 00:03:20");
    EXPECT_EQ(labels[6].text, "1000 m");
    // The dots hold the series' ends beyond it.
    ASSERT_EQ(layout->dots.size(), 3u);
    EXPECT_DOUBLE_EQ(layout->dots[0].centre.y, 272);
    EXPECT_DOUBLE_EQ(layout->dots[2].centre.y, 28);
}

TEST(ShowTimePlotLayout, StartFinishLinesOnlyOnTheCompass) {
    ShowTimeChartInput in = compass({1}, 3);
    in.sfSwitchTimesSec = {25};
    auto layout = layoutShowTimePlot(in, 400, 300);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->eventLabels.size(), 1u);
    EXPECT_EQ(layout->eventLabels[0].text, "S/F");
    EXPECT_EQ(layout->eventLabels[0].topLeft, (ChartPoint{48 + 85 + 2, 256}));

    in.selection = GpsShowDistance{};
    layout = layoutShowTimePlot(in, 400, 300);
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->eventLabels.empty());
}

TEST(ShowTimeChartTexts, TitlesAndCaptionByChoiceAndLanguage) {
    ShowTimeChartInput in;
    in.tPlaySec = 65;
    in.tFinishSec = 600;
    EXPECT_EQ(showTimeChartTexts(in).caption, "T_play 00:01:05  ·  T_finish 00:10:00");
    in.tPlaySec = 64.9996;  // rounded to the millisecond first
    EXPECT_EQ(showTimeChartTexts(in).caption, "T_play 00:01:05  ·  T_finish 00:10:00");

    struct Case {
        GpsShowSelection selection;
        HelpLang lang;
        std::string title;
        std::string yTitle;
    };
    for (const Case& c : std::vector<Case>{
             {GpsShowDistance{}, HelpLang::en, "GPS distance", "m from start"},
             {GpsShowCompass{}, HelpLang::ru, "Отклонение компаса от севера карты", "градусы"},
             {GpsShowMetric{MetricChannelId::speed}, HelpLang::ru,
              std::string(MetricChannelCatalog::of(MetricChannelId::speed).labelRu), "мин/км"},
             {GpsShowMetric{MetricChannelId::hr}, HelpLang::en,
              std::string(MetricChannelCatalog::of(MetricChannelId::hr).labelEn),
              std::string(MetricChannelCatalog::of(MetricChannelId::hr).labelEn) + ", " +
                  std::string(MetricChannelCatalog::of(MetricChannelId::hr).unitLabelEn)},
         }) {
        in.selection = c.selection;
        in.copy = UiCopy::of(c.lang);
        const ShowTimeChartTexts t = showTimeChartTexts(in);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.yTitle, c.yTitle);
        EXPECT_EQ(t.xTitle, c.lang == HelpLang::ru ? "время" : "time");
    }
}

TEST(DashSegments, SixOnSixOffCutAtTheEnd) {
    const auto dashes = dashSegments({{48, 10}, {78, 10}, 0xFF000000, 1, true});
    ASSERT_EQ(dashes.size(), 3u);
    EXPECT_EQ(dashes[0].from, (ChartPoint{48, 10}));
    EXPECT_EQ(dashes[0].to, (ChartPoint{54, 10}));
    EXPECT_EQ(dashes[2].from, (ChartPoint{72, 10}));
    EXPECT_EQ(dashes[2].to, (ChartPoint{78, 10}));
    EXPECT_EQ(dashSegments({{48, 10}, {76, 10}, 0, 1, true}).back().to, (ChartPoint{76, 10}));
    EXPECT_TRUE(dashSegments({{48, 10}, {48, 10}, 0, 1, true}).empty());
}

TEST(ThinToPixelColumns, KeepsEachColumnsEndsAndExtremesInOrder) {
    const std::vector<ChartPoint> dense = {{10.1, 5}, {10.3, 9}, {10.5, 1}, {10.7, 6},
                                           {10.9, 4}, {11.2, 3}, {12.0, 2}, {12.4, 2}};
    EXPECT_EQ(thinToPixelColumns(dense),
              (std::vector<ChartPoint>{
                  {10.1, 5}, {10.3, 9}, {10.5, 1}, {10.9, 4}, {11.2, 3}, {12.0, 2}, {12.4, 2}}));
    // A vertical step within one column keeps both of its ends.
    EXPECT_EQ(thinToPixelColumns({{48, 100}, {80, 100}, {80, 50}, {388, 50}}),
              (std::vector<ChartPoint>{{48, 100}, {80, 100}, {80, 50}, {388, 50}}));
    EXPECT_TRUE(thinToPixelColumns({}).empty());
}

// A series is laid out as the painter draws it: thinned to pixel columns unless it is a step
// series, which the painter draws whole.
TEST(SeriesPoints, AreThePointsThePainterDraws) {
    std::vector<ChartPoint> wavy;
    for (int i = 0; i < 5000; ++i) {
        wavy.push_back({48 + i * 0.07, 100 + 40 * std::sin(i / 9.0)});
    }
    const std::vector<ChartPoint> steps = {{48, 100},  {48.2, 100}, {48.2, 50},
                                           {48.6, 50}, {48.6, 70},  {90, 70}};
    const std::vector<ChartPoint> ties = {{10.1, 5}, {10.2, 5}, {10.3, 9},
                                          {10.4, 9}, {10.5, 5}, {11.5, 2}};
    struct Case {
        const char* name;
        std::vector<ChartPoint> points;
        std::vector<ChartPoint> drawn;
    };
    for (const Case& c : {Case{"wavy", wavy, thinToPixelColumns(wavy)}, Case{"steps", steps, steps},
                          Case{"ties keep the first of equals", ties, thinToPixelColumns(ties)},
                          Case{"one point", {{3, 4}}, {{3, 4}}}}) {
        EXPECT_EQ(seriesPoints(c.points.size(), [&](std::size_t i) { return c.points[i]; }),
                  c.drawn)
            << c.name;
    }
    EXPECT_LT(thinToPixelColumns(wavy).size(), wavy.size() / 4) << "the case must thin";
}

}  // namespace
}  // namespace korvalt
