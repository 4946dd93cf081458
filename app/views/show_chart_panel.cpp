/*
 * Lays out and paints the title and caption at the top of a chart panel. Measuring and painting
 * both go through layBlocks, which wraps each text, hands it to a callback and adds up the
 * heights. Measuring passes a callback that does nothing, so the height reported for a width is
 * the height painted at that width.
 */
#include "app/views/show_chart_panel.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/views/show_chart_painting.h"

namespace korvalt {

namespace {

// Each block wraps at the width and takes at least one line.
template <class Draw>
double layBlocks(const ChartPanelHeading& heading, double width, Draw draw) {
    double y = 0;
    const auto block = [&](const QString& text, const QFont& font, Argb color) {
        // With no width left a block is neither drawn nor counted, so the heading's height is 0.
        if (width <= 0) {
            return;
        }
        const QFontMetricsF metrics(font);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        // The box is far taller than a heading needs, so the width alone shapes the wrapped text.
        const QRectF used = metrics.boundingRect(QRectF(0, 0, width, 1e6), flags, text);
        draw(text, font, color, flags, y, used.height());
        y += std::max(used.height(), metrics.height());
    };
    block(heading.title, chartFont(heading.titleSize, true), 0xFFFFFFFF);
    block(heading.caption, chartFont(heading.captionSize), kChartTitleColor);
    return y;
}

}  // namespace

double chartPanelHeadingHeight(const ChartPanelHeading& heading, double width) {
    return layBlocks(heading, width, [](auto&&...) {});
}

double paintChartPanelHeading(QPainter& painter, const ChartPanelHeading& heading, double left,
                              double top, double width) {
    return top + layBlocks(heading, width,
                           [&](const QString& text, const QFont& font, Argb color, int flags,
                               double y, double height) {
                               painter.setFont(font);
                               painter.setPen(chartColor(color));
                               painter.drawText(QRectF(left, top + y, width, height), flags, text);
                           });
}

}  // namespace korvalt
