#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/view_models/show_chart_geometry.h"
#include "core/geo/show_chart_axis.h"
#include "core/geo/show_chart_records.h"

namespace korvalt {

// How the step chart's y axis is chosen.
enum class ShowStepChartAxisKind {
    metersFromZero,  // deviations in metres, from 0 upward
    countFromZero,   // counts, from 0 upward
};

// Several named series on one time axis: anchor counts that hold until the next event, and
// single measurements ("kp…" series) drawn as stems.
struct ShowStepChartInput {
    std::string title;
    std::string yLabel;
    std::vector<ShowStepSeries> series;
    // Legend text per series key; a key without one shows the key.
    std::map<std::string, std::string> seriesLabels;
    std::map<std::string, Argb> seriesColors;
    double tFinishSec = 0.0;
    double tPlaySec = 0.0;
    // Shown under the title in place of "T_play …  ·  T_finish …", for a chart whose x axis is
    // not the run's time; none for the time caption.
    std::optional<std::string> caption;
    std::string xLabel;
    std::vector<double> transformEventTimesSec;
    std::vector<ShowKpMarker> kpMarkers;
    ShowStepChartAxisKind axisKind = ShowStepChartAxisKind::metersFromZero;
};

// A series whose key begins with "kp" holds single measurements; every other one is a step
// series.
bool isShowPointSeries(std::string_view key);

struct ShowStepLegendEntry {
    std::string key;
    std::string label;
    ChartRect marker;
    bool roundMarker = false;  // a dot for a point series, else a bar
    Argb markerColor = 0;
    ChartPoint labelTopLeft;
    double labelWidth = 0.0;
};

struct ShowStepLegend {
    std::vector<ShowStepLegendEntry> entries;
    double height = 0.0;  // 0 without entries
};

// The legend across `width`: one entry per series with a point, in series order, wrapping with
// 10 px between entries and 4 px between lines; an entry is its marker, 4 px and its label.
ShowStepLegend layoutShowStepLegend(const ShowStepChartInput& input, double width,
                                    const ChartTextMeasure& measure);

// The plot canvas, drawn in this order: fill and edges, y labels, transform and control lines,
// step paths, stems and dots, axis titles.
struct ShowStepPlotLayout {
    ChartRect plot;
    NiceAxis axis;
    std::vector<ChartLine> edges;
    std::vector<ChartText> yLabels;
    std::vector<ChartLine> eventLines;
    std::vector<ChartText> eventLabels;
    std::vector<ChartPolyline> steps;
    std::vector<ChartLine> stems;
    std::vector<ChartDot> dots;
    std::vector<ChartText> axisTitles;
};

// The plot on a canvas of `width` × `height`; nothing when the plot would be narrower or lower
// than 8 px.
std::optional<ShowStepPlotLayout> layoutShowStepPlot(const ShowStepChartInput& input, double width,
                                                     double height);

}  // namespace korvalt
