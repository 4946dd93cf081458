/*
 * Paints the step chart: a dark panel with heading, legend and plot stacked from the top down. The
 * heading height and the legend height fix where the plot starts, and showStepChartPlotArea and
 * paintShowStepChart work them out from the same helpers, so the reported area matches the painted
 * one. The layout functions supply coordinates and the code here draws them, moving the painter's
 * origin first for the legend and then for the plot. ShowStepChart keeps one input and repaints it
 * whole.
 */
#include "app/views/show_step_chart.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "app/views/show_chart_painting.h"
#include "app/views/show_chart_panel.h"

namespace korvalt {

namespace {

constexpr double kPadX = 8;
constexpr double kPadY = 4;
constexpr double kGapAboveStepPlot = 4;
constexpr double kLegendSize = 10;

void paintLegend(QPainter& painter, const ShowStepLegend& legend, double width) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const ShowStepLegendEntry& entry : legend.entries) {
        const QRectF marker(entry.marker.left, entry.marker.top, entry.marker.width(),
                            entry.marker.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(chartColor(entry.markerColor));
        if (entry.roundMarker) {
            painter.drawEllipse(marker);
        } else {
            painter.drawRect(marker);
        }
    }
    painter.setBrush(Qt::NoBrush);
    const QFont font = chartFont(kLegendSize);
    const QFontMetricsF metrics(font);
    for (const ShowStepLegendEntry& entry : legend.entries) {
        // An entry wider than the panel keeps its own line; its label is shortened to fit.
        const double room = std::max(0.0, width - entry.labelTopLeft.x);
        const QString label =
            metrics.elidedText(QString::fromStdString(entry.label), Qt::ElideRight, room + 0.5);
        paintChartTexts(painter,
                        {{label.toStdString(), entry.labelTopLeft, kLegendSize, kChartAxisColor}});
    }
}

// The order is the stacking order: background and edges first, then event lines, then the steps
// with their stems and dots. The axis titles come last, so the data cannot cover them.
void paintStepPlot(QPainter& painter, const ShowStepPlotLayout& layout, double width) {
    const ChartRect& r = layout.plot;
    painter.fillRect(QRectF(r.left, r.top, r.width(), r.height()), chartColor(kChartPlotColor));
    paintChartLines(painter, layout.edges);
    const ChartAxisTexts axisTexts = chartAxisTextsClear(layout.yLabels, layout.axisTitles, r);
    paintChartTexts(painter, axisTexts.labels);
    paintChartLines(painter, layout.eventLines);
    paintChartTexts(painter, layout.eventLabels, width);
    for (const ChartPolyline& step : layout.steps) {
        paintChartPolyline(painter, step);
    }
    paintChartLines(painter, layout.stems);
    paintChartDots(painter, layout.dots);
    paintChartTexts(painter, axisTexts.titles);
}

}  // namespace

ChartTextMeasure showStepLegendMeasure() {
    const QFontMetricsF metrics(chartFont(kLegendSize));
    // The metrics are copied into the returned function, which therefore stays usable after this
    // call ends.
    return {[metrics](std::string_view text) {
                return metrics.horizontalAdvance(
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            },
            kChartLineHeight * kLegendSize};
}

namespace {

// Painting, measuring and the accessible texts take the heading from here, so they agree on its
// words and sizes. An input without a caption gets one made from its play and finish times.
ChartPanelHeading stepHeadingOf(const ShowStepChartInput& input) {
    return {QString::fromStdString(input.title), 13,
            QString::fromStdString(
                input.caption.value_or(showChartCaption(input.tPlaySec, input.tFinishSec))),
            11};
}

}  // namespace

QRectF showStepChartPlotArea(const ShowStepChartInput& input, const QSizeF& size) {
    const double inner = size.width() - 2 * kPadX;
    // This is the same y that paintChartPanelHeading returns when painting, since both add the
    // heading's height to kPadY.
    const double legendTop = kPadY + chartPanelHeadingHeight(stepHeadingOf(input), inner);
    const double legend = layoutShowStepLegend(input, inner, showStepLegendMeasure()).height;
    // On whole pixels, so the plot's hairlines and dots fall on the pixel grid.
    const double top = std::ceil(legendTop + legend + kGapAboveStepPlot);
    return {kPadX, top, inner, size.height() - kPadY - top};
}

void paintShowStepChart(QPainter& painter, const ShowStepChartInput& input, const QSizeF& size) {
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), size), chartColor(kChartPanelColor));
    const double inner = size.width() - 2 * kPadX;
    const double below = paintChartPanelHeading(painter, stepHeadingOf(input), kPadX, kPadY, inner);
    const ShowStepLegend legend = layoutShowStepLegend(input, inner, showStepLegendMeasure());
    if (!legend.entries.empty()) {
        // The legend's coordinates start at its own corner. The shift is undone before the plot is
        // placed, because the plot area is given in the chart's coordinates and the two shifts
        // would add up.
        painter.save();
        painter.translate(kPadX, below);
        paintLegend(painter, legend, inner);
        painter.restore();
    }
    const QRectF area = showStepChartPlotArea(input, size);
    // Without a layout the panel still shows its background, heading and legend.
    if (const auto layout = layoutShowStepPlot(input, area.width(), area.height())) {
        painter.translate(area.topLeft());
        paintStepPlot(painter, *layout, area.width());
    }
    painter.restore();
}

ShowStepChart::ShowStepChart(ShowStepChartInput input, QWidget* parent)
    : QWidget(parent), input_(std::move(input)) {
    setObjectName(QStringLiteral("showStepChart"));
    // Qt does not clear the background of an opaque widget before painting. The paint code has to
    // cover the whole area itself, which the first fillRect in paintShowStepChart does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    describe();
}

void ShowStepChart::setInput(ShowStepChartInput input) {
    input_ = std::move(input);
    // The accessible texts are stored on the widget, not read from the input, so they must be
    // renewed with each new input.
    describe();
    update();
}

void ShowStepChart::describe() {
    // The painted heading, for a screen reader.
    const ChartPanelHeading heading = stepHeadingOf(input_);
    setAccessibleName(heading.title);
    setAccessibleDescription(heading.caption);
}

void ShowStepChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintShowStepChart(painter, input_, QSizeF(size()));
}

}  // namespace korvalt
