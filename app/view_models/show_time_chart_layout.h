#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/texts/ui_copy.h"
#include "app/view_models/show_chart_geometry.h"
#include "core/geo/gps_show_selection.h"
#include "core/geo/show_chart_axis.h"
#include "core/geo/show_chart_records.h"

namespace korvalt {

// What the Show time chart draws: the GPS distance, the compass deviation or one metric channel
// over the time of the run, with the course's controls and the georeference and start/finish
// events. The field screen computes every value; the chart lays out and draws.
struct ShowTimeChartInput {
    // GpsShowDistance, GpsShowCompass or GpsShowMetric; any other choice draws as a distance.
    GpsShowSelection selection = GpsShowDistance{};
    // Seconds from the chart's zero and the value in the series' unit (speeds in m/s).
    std::vector<ShowChartSample> samples;
    std::vector<ShowKpMarker> kpMarkers;
    double tFinishSec = 0.0;
    double tPlaySec = 0.0;
    UiCopy copy = UiCopy::of(HelpLang::en);
    // Spacing of the compass grid in degrees.
    double compassThresholdDeg = 3.0;
    std::vector<double> sfSwitchTimesSec;
    std::vector<double> transformEventTimesSec;
};

// The texts above and beside the plot.
struct ShowTimeChartTexts {
    std::string title;
    std::string caption;
    std::string yTitle;
    std::string xTitle;
};

ShowTimeChartTexts showTimeChartTexts(const ShowTimeChartInput& input);

// The plot canvas, drawn in this order: the plot's fill and edges, the y labels with the compass
// grid, the event lines with their labels, the series, stems and dots, the axis titles and the
// time labels.
struct ShowTimePlotLayout {
    ChartRect plot;
    double yMin = 0.0;
    double yMax = 1.0;
    std::vector<ChartLine> edges;
    std::vector<ChartText> yLabels;
    std::vector<ChartLine> gridLines;
    std::vector<ChartLine> eventLines;
    std::vector<ChartText> eventLabels;
    std::optional<ChartPolyline> series;
    std::vector<ChartLine> stems;
    std::vector<ChartDot> dots;
    std::vector<ChartText> axisTitles;
    std::vector<ChartText> timeLabels;
};

// The compass grid's spacing: the threshold, or 3° for one that is not a positive number.
double compassGridStep(double thresholdDeg);

// The plot on a canvas of `width` × `height`; nothing when the plot would be narrower or lower
// than 8 px.
std::optional<ShowTimePlotLayout> layoutShowTimePlot(const ShowTimeChartInput& input, double width,
                                                     double height);

}  // namespace korvalt
