/*
 * Turns a step chart's input into plain geometry: a legend that wraps across a given width, and a
 * plot with its axis, event lines, step paths, stems and dots. Both layouts read the same input
 * and share the finite-sample test, the key-prefix test and the colour lookup. A series with no
 * finite sample therefore appears in neither. The plot fixes its rectangle first, then the y axis
 * from the largest sample, and places values after that, because the value mapping reads the axis
 * stored in the result.
 */
#include "app/view_models/show_step_chart_layout.h"

#include <algorithm>
#include <cmath>

namespace korvalt {

namespace {

constexpr double kLeft = 48;
constexpr double kTop = 20;
constexpr double kRightGap = 12;
constexpr double kBottomGap = 24;
constexpr double kMinPlot = 8;

constexpr Argb kStepColor = 0xFF64B5F6;
constexpr Argb kPointColor = 0xFFFF8A80;
constexpr Argb kKpLineColor = 0x80FF8A80;  // at 50 %

constexpr double kEntryGap = 10;
constexpr double kLineGap = 4;
constexpr double kMarkerGap = 4;

// Both coordinates must be finite: a NaN or infinite value has no pixel position and would spoil
// the search for the largest value.
bool finite(const ShowChartSample& s) {
    return std::isfinite(s.t) && std::isfinite(s.y);
}

bool hasPoint(const ShowStepSeries& series) {
    return std::any_of(series.points.begin(), series.points.end(), finite);
}

// An absent colour comes back as no value, so each caller applies its own default.
std::optional<Argb> colorOf(const ShowStepChartInput& input, const std::string& key) {
    const auto it = input.seriesColors.find(key);
    return it != input.seriesColors.end() ? std::optional<Argb>(it->second) : std::nullopt;
}

}  // namespace

// The match is case-sensitive and looks at the first two characters: "kp3" is a point series,
// "KP3" a step series. Legend marker and plot drawing both depend on this test.
bool isShowPointSeries(std::string_view key) {
    return key.starts_with("kp");
}

ShowStepLegend layoutShowStepLegend(const ShowStepChartInput& input, double width,
                                    const ChartTextMeasure& measure) {
    ShowStepLegend out;
    double x = 0;
    double lineTop = 0;
    double lineHeight = 0;
    for (const ShowStepSeries& series : input.series) {
        if (!hasPoint(series)) {
            continue;
        }
        ShowStepLegendEntry entry;
        entry.key = series.key;
        const auto label = input.seriesLabels.find(series.key);
        entry.label = label != input.seriesLabels.end() ? label->second : series.key;
        entry.roundMarker = isShowPointSeries(series.key);
        entry.markerColor = colorOf(input, series.key).value_or(kChartAxisColor);
        // Without a measuring function, or with a negative result, the label counts as 0 px wide,
        // so x never moves backwards.
        entry.labelWidth = measure.width ? std::max(0.0, measure.width(entry.label)) : 0.0;
        const double markerWidth = entry.roundMarker ? 8 : 12;
        const double markerHeight = entry.roundMarker ? 8 : 3;
        const double entryWidth = markerWidth + kMarkerGap + entry.labelWidth;
        const double entryHeight = std::max(markerHeight, measure.lineHeight);
        // The x > 0 test keeps an entry wider than the whole line on the line it starts. With
        // width 100 and two entries of 12 + 4 + 40 = 56 px, the second would start at 66 and end
        // at 122, so it wraps.
        if (x > 0 && x + entryWidth > width) {
            lineTop += lineHeight + kLineGap;
            x = 0;
            lineHeight = 0;
        }
        // Marker and label are each centred in the entry's height: a 3 px bar in a 12 px line
        // spans 4.5 to 7.5.
        entry.marker = {x, lineTop + (entryHeight - markerHeight) / 2, x + markerWidth,
                        lineTop + (entryHeight + markerHeight) / 2};
        entry.labelTopLeft = {x + markerWidth + kMarkerGap,
                              lineTop + (entryHeight - measure.lineHeight) / 2};
        out.entries.push_back(std::move(entry));
        x += entryWidth + kEntryGap;
        lineHeight = std::max(lineHeight, entryHeight);
    }
    // The last line adds its height without a gap below it.
    out.height = out.entries.empty() ? 0.0 : lineTop + lineHeight;
    return out;
}

std::optional<ShowStepPlotLayout> layoutShowStepPlot(const ShowStepChartInput& input, double width,
                                                     double height) {
    const ChartRect plot{kLeft, kTop, width - kRightGap, height - kBottomGap};
    // The negated comparisons also refuse a NaN size. The smallest width accepted is 48 + 12 + 8 =
    // 68, the smallest height 20 + 24 + 8 = 52.
    if (!(plot.width() >= kMinPlot) || !(plot.height() >= kMinPlot)) {
        return std::nullopt;
    }
    ShowStepPlotLayout out;
    out.plot = plot;
    out.edges = {{{plot.left, plot.bottom}, {plot.right, plot.bottom}, kChartAxisColor, 1.0},
                 {{plot.left, plot.top}, {plot.left, plot.bottom}, kChartAxisColor, 1.0}};

    // Stays empty until a finite sample is seen, so values that are all negative are not mistaken
    // for a largest value of 0. Without samples the axis is built for 10 m or a count of 1.
    std::optional<double> largest;
    for (const ShowStepSeries& series : input.series) {
        for (const ShowChartSample& s : series.points) {
            if (finite(s)) {
                largest = std::max(largest.value_or(s.y), s.y);
            }
        }
    }
    const bool meters = input.axisKind == ShowStepChartAxisKind::metersFromZero;
    out.axis =
        meters ? niceMeterDeviationAxis(largest.value_or(10)) : niceCountAxis(largest.value_or(1));
    const double span = chartTimeSpan(input.tFinishSec);
    const auto xOf = [&](double t) { return chartTimeX(plot, span, t); };
    // Captures the result by reference and reads its axis at each call, so the axis must be set
    // before the first use.
    const auto yOf = [&](double y) { return chartValueY(plot, out.axis.min, out.axis.max, y); };

    for (double tick : out.axis.ticks()) {
        out.yLabels.push_back({showTickLabel(tick, out.axis.step),
                               {kChartYLabelLeft, yOf(tick) - 7},
                               10,
                               kChartAxisColor,
                               false,
                               ChartTextAnchor::topLeft});
    }
    for (double t : input.transformEventTimesSec) {
        if (!std::isfinite(t)) {
            continue;
        }
        const double x = xOf(t);
        out.eventLines.push_back({{x, plot.top}, {x, plot.bottom}, kChartTransformColor, 1, true});
        out.eventLabels.push_back(
            {"T", {x + 2, 22}, 9, kChartTransformColor, false, ChartTextAnchor::beside});
    }
    for (const ShowKpMarker& kp : input.kpMarkers) {
        if (!std::isfinite(kp.tSec)) {
            continue;
        }
        const double x = xOf(kp.tSec);
        out.eventLines.push_back({{x, plot.top}, {x, plot.bottom}, kKpLineColor, 1, true});
    }

    // Stems start at the pixel of value 0, not at the plot's bottom edge, so they stay right if
    // the axis does not begin at 0.
    const double zero = yOf(0);
    for (const ShowStepSeries& series : input.series) {
        const std::optional<Argb> color = colorOf(input, series.key);
        if (isShowPointSeries(series.key)) {
            const Argb c = color.value_or(kPointColor);
            for (const ShowChartSample& s : series.points) {
                if (!finite(s)) {
                    continue;
                }
                const ChartPoint at{xOf(s.t), yOf(s.y)};
                out.stems.push_back({{at.x, zero}, at, c, 1.5});
                out.dots.push_back({at, 3.5, c, std::nullopt});
            }
            continue;
        }
        // Samples (0, 2) and (5, 3) become (0, 2), (5, 2), (5, 3) before mapping to pixels. Points
        // are joined in stored order, so the samples must already be sorted by time.
        ChartPolyline path{{}, color.value_or(kStepColor), 2.0};
        for (const ShowChartSample& s : series.points) {
            if (!finite(s)) {
                continue;
            }
            const ChartPoint at{xOf(s.t), yOf(s.y)};
            if (!path.points.empty()) {
                // A count holds its value until the next event, then changes at once.
                path.points.push_back({at.x, path.points.back().y});
            }
            path.points.push_back(at);
        }
        // This test must come before the extension below, which would otherwise give a single
        // sample a second point.
        if (path.points.size() < 2) {
            continue;
        }
        // The last value is held up to the plot's right edge.
        path.points.push_back({plot.right, path.points.back().y});
        out.steps.push_back(std::move(path));
    }

    out.axisTitles.push_back(
        {input.xLabel, {(plot.left + plot.right) / 2 - 20, height - 14}, 10, kChartTitleColor});
    out.axisTitles.push_back({input.yLabel,
                              {kChartYTitleX, (plot.top + plot.bottom) / 2 + 36},
                              10,
                              kChartTitleColor,
                              true});
    return out;
}

}  // namespace korvalt
