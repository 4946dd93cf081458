/*
 * Paints the time chart: a dark panel with a heading and, below it, a plot of lines, an optional
 * series, stems and dots. showTimeChartPlotArea turns the chart's size into the plot's rectangle,
 * and the painting code uses that same rectangle to place the layout's coordinates. ShowTimeChart
 * holds the input, mirrors the heading into its accessible texts and repaints the whole chart.
 */
#include "app/views/show_time_chart.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "app/views/show_chart_painting.h"
#include "app/views/show_chart_panel.h"

namespace korvalt {

namespace {

constexpr double kPadding = 8;
constexpr double kGapAboveTimePlot = 6;

// The time labels as laid out, except that one running past the panel's right edge (the last
// one, 18 px left of its tick, with a wide font) is moved back just far enough to show whole.
std::vector<ChartText> timeLabelsWithin(std::vector<ChartText> labels, double right) {
    for (ChartText& label : labels) {
        const QFontMetricsF metrics(chartFont(label.pixelSize));
        const double end =
            label.topLeft.x + metrics.horizontalAdvance(QString::fromStdString(label.text));
        // With a right edge of 408, a label ending at 415 moves 7 px to the left; one ending at
        // 408 or before stays where it is.
        if (end > right) {
            label.topLeft.x -= end - right;
        }
    }
    return labels;
}

void paintTimePlot(QPainter& painter, const ShowTimePlotLayout& layout, double width) {
    const ChartRect& r = layout.plot;
    painter.fillRect(QRectF(r.left, r.top, r.width(), r.height()), chartColor(kChartPlotColor));
    paintChartLines(painter, layout.edges);
    paintChartLines(painter, layout.gridLines);
    const ChartAxisTexts axisTexts = chartAxisTextsClear(layout.yLabels, layout.axisTitles, r);
    paintChartTexts(painter, axisTexts.labels);
    paintChartLines(painter, layout.eventLines);
    paintChartTexts(painter, layout.eventLabels, width);
    // The series may be absent; the stems and dots below are painted either way.
    if (layout.series) {
        paintChartPolyline(painter, *layout.series);
    }
    paintChartLines(painter, layout.stems);
    paintChartDots(painter, layout.dots);
    // The axis titles and time labels go on last, so the data cannot cover them.
    paintChartTexts(painter, axisTexts.titles);
    // The plot's x starts at the panel's left padding, so the panel's right edge lies one padding
    // beyond the plot's width.
    paintChartTexts(painter, timeLabelsWithin(layout.timeLabels, width + kPadding));
}

ChartPanelHeading timeHeadingOf(const ShowTimeChartInput& input) {
    const ShowTimeChartTexts texts = showTimeChartTexts(input);
    return {QString::fromStdString(texts.title), 15, QString::fromStdString(texts.caption), 12};
}

}  // namespace

QRectF showTimeChartPlotArea(const ShowTimeChartInput& input, const QSizeF& size) {
    const double inner = size.width() - 2 * kPadding;
    // On whole pixels, so the plot's hairlines and dots fall on the pixel grid.
    const double top = std::ceil(kPadding + chartPanelHeadingHeight(timeHeadingOf(input), inner) +
                                 kGapAboveTimePlot);
    return {kPadding, top, inner, size.height() - kPadding - top};
}

void paintShowTimeChart(QPainter& painter, const ShowTimeChartInput& input, const QSizeF& size) {
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), size), chartColor(kChartPanelColor));
    const QRectF area = showTimeChartPlotArea(input, size);
    // area.width() is the inner width the heading was measured with. Another width here could wrap
    // the text differently and run it into the plot.
    paintChartPanelHeading(painter, timeHeadingOf(input), kPadding, kPadding, area.width());
    // The plot is skipped when there is no layout for this size and input; the panel and heading
    // remain.
    if (const auto layout = layoutShowTimePlot(input, area.width(), area.height())) {
        painter.translate(area.topLeft());
        paintTimePlot(painter, *layout, area.width());
    }
    painter.restore();
}

ShowTimeChart::ShowTimeChart(ShowTimeChartInput input, QWidget* parent)
    : QWidget(parent), input_(std::move(input)) {
    setObjectName(QStringLiteral("showTimeChart"));
    // Qt leaves the old pixels in place for an opaque widget, so paintShowTimeChart has to begin
    // by filling the whole size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    describe();
}

void ShowTimeChart::setInput(ShowTimeChartInput input) {
    input_ = std::move(input);
    // The accessible name and description are copies of the heading and would go stale without
    // this call.
    describe();
    update();
}

void ShowTimeChart::describe() {
    // The painted heading, for a screen reader.
    const ChartPanelHeading heading = timeHeadingOf(input_);
    setAccessibleName(heading.title);
    setAccessibleDescription(heading.caption);
}

void ShowTimeChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintShowTimeChart(painter, input_, QSizeF(size()));
}

}  // namespace korvalt
