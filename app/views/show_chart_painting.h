#pragma once

#include <QColor>
#include <QFont>

#include <vector>

#include "app/view_models/show_chart_geometry.h"

class QPainter;

// The drawing steps both Show charts share: their drawing lists onto a QPainter.
namespace korvalt {

inline QColor chartColor(Argb argb) {
    return QColor::fromRgba(argb);
}

// The charts' font at `pixelSize`, in the application's family.
QFont chartFont(double pixelSize, bool bold = false);

// Solid lines as they are; dashed ones as their 6 px dashes.
void paintChartLines(QPainter& painter, const std::vector<ChartLine>& lines);
// Each text as one line placed by its anchor, on a line 1.1 times its size high; `canvasWidth`
// is the right edge that texts beside a line turn back from.
void paintChartTexts(QPainter& painter, const std::vector<ChartText>& texts,
                     double canvasWidth = 1e9);
// The y labels and the axis titles as painted. The rotated y-axis title runs up the left margin
// the labels start in: where it would cross a label it moves along the margin into the nearest
// gap between labels that holds it whole, and when no gap does it reads level above the axis,
// over the top label. Every label keeps its place: a label is never left out for the title.
struct ChartAxisTexts {
    std::vector<ChartText> labels;
    std::vector<ChartText> titles;
};
ChartAxisTexts chartAxisTextsClear(const std::vector<ChartText>& labels,
                                   const std::vector<ChartText>& titles, const ChartRect& plot);
void paintChartDots(QPainter& painter, const std::vector<ChartDot>& dots);
void paintChartPolyline(QPainter& painter, const ChartPolyline& line);

}  // namespace korvalt
