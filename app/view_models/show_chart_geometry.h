#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The drawing lists of the Show charts: what goes where, in canvas pixels, worked out without a
// window so that the charts' maths is tested as plain values and the painters only draw.
namespace korvalt {

// A colour as 0xAARRGGBB.
using Argb = std::uint32_t;

struct ChartPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const ChartPoint&) const = default;
};

struct ChartRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool operator==(const ChartRect&) const = default;
};

// A straight line; a dashed one is cut into 6 px dashes every 12 px from `from` on.
struct ChartLine {
    ChartPoint from;
    ChartPoint to;
    Argb color = 0;
    double width = 1.0;
    bool dashed = false;
    bool operator==(const ChartLine&) const = default;
};

// How a text stands at its point.
enum class ChartTextAnchor {
    topLeft,   // the point is the text's top-left corner
    topRight,  // the point is its top-right corner: labels that end at an edge
    // The top-left corner, beside an event line 2 px to the left of it; a text that would run
    // past the canvas's right edge goes to the other side of that line instead.
    beside,
};

// One line of text; `rotated` turns it a quarter turn counter-clockwise about its top-left
// corner, so it reads upward.
struct ChartText {
    std::string text;
    ChartPoint topLeft;
    double pixelSize = 10.0;
    Argb color = 0xFFFFFFFF;
    bool rotated = false;
    ChartTextAnchor anchor = ChartTextAnchor::topLeft;
    bool operator==(const ChartText&) const = default;
};

// The y labels start 4 px from the canvas's left edge.
inline constexpr double kChartYLabelLeft = 4;
// The rotated y-axis title runs up the left margin, 12 px in.
inline constexpr double kChartYTitleX = 12;

// A filled circle, with an optional ring of width 1 in `ring`.
struct ChartDot {
    ChartPoint centre;
    double radius = 0.0;
    Argb fill = 0;
    std::optional<Argb> ring;
    bool operator==(const ChartDot&) const = default;
};

struct ChartPolyline {
    std::vector<ChartPoint> points;
    Argb color = 0;
    double width = 1.0;
    bool operator==(const ChartPolyline&) const = default;
};

// The colours and line heights both charts share.
inline constexpr Argb kChartPanelColor = 0xFF121212;
inline constexpr Argb kChartPlotColor = 0xFF1A1A1A;
inline constexpr Argb kChartAxisColor = 0x8AFFFFFF;   // white at 54 %
inline constexpr Argb kChartTitleColor = 0xB3FFFFFF;  // white at 70 %
inline constexpr Argb kChartTransformColor = 0xFFCE93D8;
inline constexpr double kChartLineHeight = 1.1;

// The label of an axis value: a whole number for a whole step of 1 or more; else "1.5k" from
// 1000 up, no decimals from 100 up, one decimal below.
std::string showTickLabel(double value, std::optional<double> step);

// Seconds as "HH:MM:SS", rounded to the millisecond first (the text then shows whole seconds);
// from 100 hours on every hour is written ("123:04:05"), never capped at 99. A value that is not
// finite reads as zero.
std::string showChartTimeText(double seconds);

// "T_play HH:MM:SS  ·  T_finish HH:MM:SS".
std::string showChartCaption(double tPlaySec, double tFinishSec);

// The visible dashes of a dashed line: 6 px on, 6 px off from its start, the last one cut at
// its end.
std::vector<ChartLine> dashSegments(const ChartLine& line);

// The points of a polyline as a screen can show them: of a run of consecutive points in one
// pixel column only the first, the highest, the lowest and the last are kept, in their order.
// The stroke looks the same, while a long series costs a painter a few points per column.
std::vector<ChartPoint> thinToPixelColumns(const std::vector<ChartPoint>& points);

// The `count` points of a series, `at(i)` the i-th, as a painter draws them: thinned as
// `thinToPixelColumns` thins them, unless every piece is level or upright (a step series, drawn
// whole). Without a list of every point first, which for a long run is most of the chart's cost.
std::vector<ChartPoint> seriesPoints(std::size_t count,
                                     const std::function<ChartPoint(std::size_t)>& at);

// Text widths for a layout that wraps text, from the view's fonts or a test's rule.
struct ChartTextMeasure {
    // Width of one line of text at the legend's size.
    std::function<double(std::string_view)> width;
    // Height of one line at the legend's size.
    double lineHeight = 11.0;
};

// The time axis of both charts: T = T_finish, at least 1 s (a T_finish that is not a number
// also gives 1 s), and t at x = left + clamp(t / T, 0, 1) × width.
double chartTimeSpan(double tFinishSec);
double chartTimeX(const ChartRect& plot, double timeSpan, double t);
// A value at bottom − clamp((y − min) / (max − min), 0, 1) × height.
double chartValueY(const ChartRect& plot, double min, double max, double y);

}  // namespace korvalt
