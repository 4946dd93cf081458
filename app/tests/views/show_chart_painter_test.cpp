#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/tests/support/ui_test_harness.h"
#include "app/views/show_chart_painting.h"
#include "app/views/show_step_chart.h"
#include "app/views/show_time_chart.h"

namespace korvalt {
namespace {

constexpr QSize kGoldenSize(400, 300);
// Anti-aliased edges and text may move by a shade between builds of the font engine.
constexpr ui_test::GoldenTolerance kChartTolerance{8, 0.003};

template <class Paint>
QImage render(QSize size, Paint paint) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QSizeF(size));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage renderTime(const ShowTimeChartInput& input, QSize size = kGoldenSize) {
    return render(size, [&](QPainter& p, QSizeF s) { paintShowTimeChart(p, input, s); });
}

QImage renderStep(const ShowStepChartInput& input, QSize size = kGoldenSize) {
    return render(size, [&](QPainter& p, QSizeF s) { paintShowStepChart(p, input, s); });
}

// A 10-minute run of 2 km with three controls, the finish and two transform changes.
ShowTimeChartInput distanceRun() {
    ShowTimeChartInput in;
    in.selection = GpsShowDistance{};
    in.tFinishSec = 600;
    in.tPlaySec = 540;
    for (int t = 0; t <= 600; t += 10) {
        in.samples.push_back({double(t), 2000.0 * t / 600 + 60 * std::sin(t / 40.0)});
    }
    in.kpMarkers = {{1, 31, 140, 480, false},
                    {2, 45, 290, 950, false},
                    {3, std::nullopt, 430, 1420, false},
                    {4, std::nullopt, 600, 2000, true}};
    in.transformEventTimesSec = {90, 360};
    return in;
}

ShowTimeChartInput compassRun() {
    ShowTimeChartInput in;
    in.selection = GpsShowCompass{};
    in.tFinishSec = 600;
    in.tPlaySec = 600;
    in.compassThresholdDeg = 3;
    const double ys[] = {2, -4, 5.5, -1, 7, -6.5, 3.5, -2.5};
    for (int i = 0; i < 8; ++i) {
        in.samples.push_back({40.0 + 70 * i, ys[i]});
    }
    in.kpMarkers = {{1, 31, 200, 500, false}, {2, 32, 420, 1200, false}};
    in.sfSwitchTimesSec = {120, 480};
    return in;
}

ShowTimeChartInput paceRun() {
    ShowTimeChartInput in;
    in.selection = GpsShowMetric{MetricChannelId::speed};
    in.tFinishSec = 600;
    in.tPlaySec = 600;
    for (int t = 0; t <= 600; t += 15) {
        in.samples.push_back({double(t), 3.2 + 0.7 * std::sin(t / 60.0)});
    }
    in.kpMarkers = {{1, 31, 200, 500, false}, {2, std::nullopt, 600, 1800, true}};
    return in;
}

ShowStepChartInput georefSteps() {
    ShowStepChartInput in;
    in.title = "Georef: anchors (transform changes)";
    in.yLabel = "count";
    in.xLabel = "time";
    in.tFinishSec = 600;
    in.tPlaySec = 560;
    in.axisKind = ShowStepChartAxisKind::countFromZero;
    in.series = {{"transform", {{0, 2}, {90, 3}, {360, 5}, {420, 4}}},
                 {"total", {{0, 3}, {90, 4}, {200, 6}, {360, 7}}},
                 {"kpRes", {{140, 2.5}, {290, 1.2}, {430, 3.8}}},
                 {"kpAcc", {{140, 4.2}, {290, 5.1}}},
                 {"lonely", {{300, 1}}}};
    in.seriesLabels = {{"transform", "anchors in transform"},
                       {"total", "all S/F/L anchors"},
                       {"kpRes", "KP/F residual"},
                       {"kpAcc", "KP/F accuracy"}};
    in.seriesColors = {{"transform", 0xFF4CAF50}, {"total", 0xFF64B5F6}, {"kpRes", 0xFFFFB74D}};
    in.transformEventTimesSec = {90, 360};
    in.kpMarkers = {{1, 31, 140, 0, false}, {2, 45, 290, 0, false}, {3, {}, 430, 0, false}};
    return in;
}

// Where a plot point lands in the whole chart picture.
QPoint onPicture(const QRectF& area, ChartPoint p) {
    return QPoint(qRound(area.left() + p.x), qRound(area.top() + p.y));
}

TEST(ShowTimeChartPicture, DistanceWithControlsAndTransformLines) {
    const ShowTimeChartInput in = distanceRun();
    const QImage image = renderTime(in);
    ui_test::saveScreenshot(image, KORVALT_SCREENSHOT_DIR, "show_time_chart_distance");
    EXPECT_EQ(image.pixel(2, 2), 0xFF121212u);

    const QRectF area = showTimeChartPlotArea(in, QSizeF(kGoldenSize));
    const auto layout = layoutShowTimePlot(in, area.width(), area.height());
    ASSERT_TRUE(layout);
    // Low in the plot, between the first control and the first transform line.
    EXPECT_EQ(image.pixel(onPicture(area, {layout->plot.left + 20, layout->plot.bottom - 10})),
              0xFF1A1A1Au);
    ASSERT_EQ(layout->dots.size(), 4u);
    EXPECT_EQ(image.pixel(onPicture(area, layout->dots[1].centre)), 0xFFFF5252u);
    EXPECT_TRUE(ui_test::matchesGolden(image, "show_time_chart_distance", kChartTolerance));
}

TEST(ShowTimeChartPicture, CompassWithGridAndStartFinishLines) {
    const ShowTimeChartInput in = compassRun();
    const QImage image = renderTime(in);
    ui_test::saveScreenshot(image, KORVALT_SCREENSHOT_DIR, "show_time_chart_compass");
    EXPECT_EQ(image.pixel(2, 2), 0xFF121212u);
    const QRectF area = showTimeChartPlotArea(in, QSizeF(kGoldenSize));
    const auto layout = layoutShowTimePlot(in, area.width(), area.height());
    ASSERT_TRUE(layout);
    ASSERT_FALSE(layout->dots.empty());
    EXPECT_EQ(image.pixel(onPicture(area, layout->dots.back().centre)), 0xFFFF5252u);
    EXPECT_TRUE(ui_test::matchesGolden(image, "show_time_chart_compass", kChartTolerance));
}

// Where a text of a chart is painted, by the font it is painted in.
QRectF paintedRect(const ChartText& text) {
    const QFontMetricsF metrics(chartFont(text.pixelSize));
    const double width = metrics.horizontalAdvance(QString::fromStdString(text.text));
    const double line = 1.1 * text.pixelSize;
    return text.rotated ? QRectF(text.topLeft.x, text.topLeft.y - width, line, width)
                        : QRectF(text.topLeft.x, text.topLeft.y, width, line);
}

// The y labels start at the left edge, under the rotated axis title. The title moves along the
// margin into a gap between labels that holds it; where no gap does (a label at every degree, or
// the distance labels of a low chart) it reads level above the axis. No label is ever left out.
TEST(ShowTimeChartPicture, TheAxisTitleMovesAndEveryYLabelStays) {
    const auto painted = [](const ShowTimeChartInput& in, QSize size, const char* name) {
        ui_test::saveScreenshot(renderTime(in, size), KORVALT_SCREENSHOT_DIR, name);
        const QRectF area = showTimeChartPlotArea(in, QSizeF(size));
        const auto layout = layoutShowTimePlot(in, area.width(), area.height());
        EXPECT_TRUE(layout);
        const ChartAxisTexts texts =
            chartAxisTextsClear(layout->yLabels, layout->axisTitles, layout->plot);
        EXPECT_EQ(texts.labels, layout->yLabels) << name;
        for (const ChartText& label : layout->yLabels) {
            EXPECT_EQ(label.topLeft.x, 4);
            EXPECT_FALSE(paintedRect(label).intersects(paintedRect(texts.titles.back())))
                << name << ": the title crosses " << label.text;
        }
        EXPECT_GE(paintedRect(texts.titles.back()).top(), 0) << name;
        return std::pair{*layout, texts};
    };

    // Threshold 3: the title moves into the gap around zero, which has no label.
    ShowTimeChartInput in = compassRun();
    const auto [wide, wideTexts] = painted(in, kGoldenSize, "show_time_chart_compass_title_in_gap");
    ASSERT_TRUE(wideTexts.titles.back().rotated);
    EXPECT_NE(wideTexts.titles.back().topLeft, wide.axisTitles.back().topLeft);

    // Threshold 1: a label every few pixels, -1° to -14° among them; the title goes above.
    in.compassThresholdDeg = 1;
    const auto [dense, denseTexts] =
        painted(in, kGoldenSize, "show_time_chart_compass_small_threshold");
    EXPECT_FALSE(denseTexts.titles.back().rotated);
    EXPECT_LT(paintedRect(denseTexts.titles.back()).bottom(), dense.plot.top - 7);
    for (const char* label : {"-1°", "-2°", "-3°"}) {
        EXPECT_TRUE(std::any_of(denseTexts.labels.begin(), denseTexts.labels.end(),
                                [&](const ChartText& t) { return t.text == label; }))
            << label;
    }

    // The distance chart as low as the play stage shows it beside a second chart: 0 to 2500 m
    // every 500 m, 1000 and 1500 included.
    const auto [low, lowTexts] =
        painted(distanceRun(), QSize(1264, 190), "show_time_chart_distance_low");
    std::vector<std::string> shown;
    for (const ChartText& label : lowTexts.labels) {
        shown.push_back(label.text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"0", "500", "1000", "1500", "2000", "2500"}));
}

// The last time label stands 18 px left of the plot's right end, as every other one does of its
// tick; where the font makes it wider than the room left to the panel's edge, it is painted just
// far enough to the left to show whole.
TEST(ShowTimeChartPicture, TheLastTimeLabelStandsAtItsTick) {
    const ShowTimeChartInput in = distanceRun();
    const QRectF area = showTimeChartPlotArea(in, QSizeF(kGoldenSize));
    const auto layout = layoutShowTimePlot(in, area.width(), area.height());
    ASSERT_TRUE(layout);
    const ChartText& last = layout->timeLabels.back();
    EXPECT_EQ(last.text, "00:10:00");
    EXPECT_EQ(last.topLeft.x, layout->plot.right - 18);
    const double overrun =
        std::max(0.0, area.left() + paintedRect(last).right() - kGoldenSize.width());
    EXPECT_LT(overrun, 4.0) << "far from its tick";
    // Painted whole: on a picture wider than the panel, nothing of it lands beyond the panel's
    // edge, where a window would cut it.
    const QImage wide = render(kGoldenSize + QSize(20, 0), [&](QPainter& p, QSizeF) {
        paintShowTimeChart(p, in, QSizeF(kGoldenSize));
    });
    const int top = qRound(area.top() + last.topLeft.y);
    for (int y = top; y < top + 10; ++y) {
        for (int x = kGoldenSize.width(); x < wide.width(); ++x) {
            EXPECT_EQ(qAlpha(wide.pixel(x, y)), 0) << "ink beyond the edge at " << x << "," << y;
        }
    }
}

TEST(ShowTimeChartPicture, SpeedDrawnAsPace) {
    ShowTimeChartInput in = paceRun();
    in.copy = UiCopy::of(HelpLang::ru);
    const QImage image = renderTime(in);
    ui_test::saveScreenshot(image, KORVALT_SCREENSHOT_DIR, "show_time_chart_pace");
    EXPECT_TRUE(ui_test::matchesGolden(image, "show_time_chart_pace", kChartTolerance));
}

TEST(ShowStepChartPicture, WrappedLegendStepsAndPoints) {
    const ShowStepChartInput in = georefSteps();
    const QImage image = renderStep(in);
    ui_test::saveScreenshot(image, KORVALT_SCREENSHOT_DIR, "show_step_chart");
    EXPECT_EQ(image.pixel(2, 2), 0xFF121212u);
    const QRectF area = showStepChartPlotArea(in, QSizeF(kGoldenSize));
    const auto layout = layoutShowStepPlot(in, area.width(), area.height());
    ASSERT_TRUE(layout);
    EXPECT_EQ(image.pixel(onPicture(area, {layout->plot.right - 4, layout->plot.bottom - 4})),
              0xFF1A1A1Au);
    // At 400 px the five legend entries take two lines.
    const ShowStepLegend legend = layoutShowStepLegend(in, 384, showStepLegendMeasure());
    ASSERT_EQ(legend.entries.size(), 5u);
    EXPECT_GT(legend.entries.back().marker.top, legend.entries.front().marker.top);
    EXPECT_TRUE(ui_test::matchesGolden(image, "show_step_chart", kChartTolerance));
}

TEST(ShowChartPicture, BadInputPaintsWithoutACrash) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    ShowTimeChartInput time = distanceRun();
    time.samples.push_back({300, kNaN});
    time.samples.push_back({kNaN, 5});
    time.kpMarkers.push_back({9, 1, kNaN, kNaN, false});
    time.tFinishSec = kNaN;
    ShowStepChartInput step = georefSteps();
    step.series.push_back({"kpNan", {{kNaN, kNaN}}});
    step.series.push_back({"empty", {}});
    for (QSize size : {QSize(10, 10), QSize(1, 1), kGoldenSize}) {
        const QImage a = renderTime(time, size);
        EXPECT_EQ(a.pixel(0, 0), 0xFF121212u);
        const QImage b = renderStep(step, size);
        EXPECT_EQ(b.pixel(0, 0), 0xFF121212u);
    }
    time.selection = GpsShowCompass{};
    time.compassThresholdDeg = kNaN;
    renderTime(time);
    ShowStepChartInput empty;
    empty.series = {{"a", {}}, {"kpB", {}}};
    const QImage frame = renderStep(empty);
    EXPECT_EQ(frame.pixel(2, 2), 0xFF121212u);
}

TEST(ShowChartWidgets, PaintTheirInputAndRepaintOnANewOne) {
    ShowTimeChart chart(distanceRun());
    chart.resize(kGoldenSize);
    const QImage first = chart.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(first, renderTime(distanceRun()));
    chart.setInput(compassRun());
    EXPECT_NE(chart.grab().toImage().convertToFormat(QImage::Format_ARGB32), first);

    ShowStepChart step(georefSteps());
    step.resize(kGoldenSize);
    ui_test::screenshot(&step, "show_step_chart_widget");
    EXPECT_EQ(step.grab().toImage().pixel(2, 2), 0xFF121212u);
}

}  // namespace
}  // namespace korvalt
