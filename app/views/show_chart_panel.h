#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace korvalt {

// The text block at the top of a chart panel: the title (bold, wrapped to the width) over the
// caption. Draws both from `top` down within [left, left + width] and returns the y below them.
struct ChartPanelHeading {
    QString title;
    double titleSize = 15;
    QString caption;
    double captionSize = 12;
};

// The height the heading takes at `width`.
double chartPanelHeadingHeight(const ChartPanelHeading& heading, double width);

double paintChartPanelHeading(QPainter& painter, const ChartPanelHeading& heading, double left,
                              double top, double width);

}  // namespace korvalt
