/*
 * Lays out a chart over the time of a run in one of three styles chosen from the selection:
 * distance from zero, a metric with its own range, or compass deviations on both sides of zero.
 * Non-finite samples are dropped first, speeds are then converted to pace, and the y range is set
 * before lines, series and dots are placed, because the value mapping reads that range from the
 * result. Controls show up as labelled dashed lines and as dots at the series' interpolated value.
 * The texts come from a separate function that uses the same style choice, so titles and drawing
 * agree.
 */
#include "app/view_models/show_time_chart_layout.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "app/texts/number_text.h"

namespace korvalt {

namespace {

enum class ShowChartStyle { distanceFromZero, autoRange, compassDeviation };

constexpr double kTimeChartLeft = 48;
constexpr double kTimeChartTop = 28;
constexpr double kTimeChartRightGap = 12;
constexpr double kTimeChartBottomGap = 28;
constexpr double kTimeChartMinPlot = 8;

constexpr Argb kSeriesColor = 0xFF64B5F6;
constexpr Argb kKpDotColor = 0xFFFF5252;
constexpr Argb kKpColor = 0xFFFF8A80;
constexpr Argb kTimeChartKpLineColor = 0xB3FF8A80;  // at 70 %
constexpr Argb kSfColor = 0xFF81D4FA;
constexpr Argb kCompassGridColor = 0xFF90A4AE;
constexpr Argb kCompassLabelColor = 0xFFB0BEC5;
constexpr Argb kCompassSampleColor = 0xFFFFB74D;
constexpr Argb kWhite = 0xFFFFFFFF;
constexpr ChartTextAnchor kBeside = ChartTextAnchor::beside;

// One grid line per multiple of the threshold; a stored threshold can be any tiny positive number,
// and this bound keeps such a setting from freezing the chart with millions of lines.
constexpr int kMaxGridLinesPerSide = 1000;

ShowChartStyle styleOf(const GpsShowSelection& selection) {
    if (std::holds_alternative<GpsShowCompass>(selection)) {
        return ShowChartStyle::compassDeviation;
    }
    if (std::holds_alternative<GpsShowMetric>(selection)) {
        return ShowChartStyle::autoRange;
    }
    return ShowChartStyle::distanceFromZero;
}

// Holds a value exactly when styleOf gives autoRange, since both test for GpsShowMetric. The
// places that dereference the channel rely on this, so the two functions must change together.
std::optional<MetricChannelId> channelOf(const GpsShowSelection& selection) {
    if (const auto* metric = std::get_if<GpsShowMetric>(&selection)) {
        return metric->channel;
    }
    return std::nullopt;
}

// A sample that is not a number cannot be placed and must not stretch a range.
std::vector<ShowChartSample> finiteSamples(std::span<const ShowChartSample> samples) {
    std::vector<ShowChartSample> out;
    out.reserve(samples.size());
    for (const ShowChartSample& s : samples) {
        if (std::isfinite(s.t) && std::isfinite(s.y)) {
            out.push_back(s);
        }
    }
    return out;
}

ChartLine dashedVertical(double x, double top, double bottom, Argb color) {
    return {{x, top}, {x, bottom}, color, 1.0, true};
}

ChartLine dashedHorizontal(const ChartRect& plot, double y, Argb color) {
    return {{plot.left, y}, {plot.right, y}, color, 1.0, true};
}

// The finish reads "F " and its time. Another control reads its index and, if it has one, its
// number: index 3 with number 45 gives "3 #45".
std::string kpFirstLabel(const ShowKpMarker& kp) {
    if (kp.isFinish) {
        return "F " + showChartTimeText(kp.tSec);
    }
    return std::to_string(kp.index) + " " + (kp.number ? "#" + std::to_string(*kp.number) : "");
}

// A distance that is not finite is written as "0 m" instead of putting "nan" on the chart.
std::string metres(double value) {
    return formatFixed(std::isfinite(value) ? value : 0.0, 0) + " m";
}

// The finish already has its time in the first label, so its second line holds just the distance.
std::string kpSecondLabel(const ShowKpMarker& kp) {
    if (kp.isFinish) {
        return metres(kp.distanceM);
    }
    return showChartTimeText(kp.tSec) + "  " + metres(kp.distanceM);
}

}  // namespace

ShowTimeChartTexts showTimeChartTexts(const ShowTimeChartInput& input) {
    const UiCopy& copy = input.copy;
    const bool ru = copy.lang() == HelpLang::ru;
    ShowTimeChartTexts texts;
    texts.caption = showChartCaption(input.tPlaySec, input.tFinishSec);
    texts.xTitle = std::string(copy.showChartXTime());
    switch (styleOf(input.selection)) {
        case ShowChartStyle::compassDeviation:
            texts.title = std::string(copy.showChartCompassTitle());
            texts.yTitle = std::string(copy.showChartYCompass());
            break;
        case ShowChartStyle::autoRange: {
            // The dereference relies on autoRange implying a metric selection.
            const MetricChannelDef& def = MetricChannelCatalog::of(*channelOf(input.selection));
            texts.title = std::string(def.label(copy.lang()));
            // Speed samples are drawn as pace, so this axis is titled in minutes per kilometre and
            // not in the channel's own unit.
            texts.yTitle = def.id == MetricChannelId::speed
                               ? std::string(ru ? "мин/км" : "min/km")
                               : std::string(def.label(copy.lang())) + ", " +
                                     std::string(def.unitLabel(copy.lang()));
            break;
        }
        case ShowChartStyle::distanceFromZero:
            texts.title = std::string(copy.showChartDistanceTitle());
            texts.yTitle = std::string(copy.showChartYDistance());
            break;
    }
    return texts;
}

// The layout divides by this step and multiplies it up to the range, so zero, negative, infinite
// and NaN thresholds must be replaced before use.
double compassGridStep(double thresholdDeg) {
    return std::isfinite(thresholdDeg) && thresholdDeg > 0 ? thresholdDeg : 3.0;
}

std::optional<ShowTimePlotLayout> layoutShowTimePlot(const ShowTimeChartInput& input, double width,
                                                     double height) {
    const ChartRect plot{kTimeChartLeft, kTimeChartTop, width - kTimeChartRightGap,
                         height - kTimeChartBottomGap};
    // Written as negated comparisons so that a NaN size is refused too. The canvas must be at
    // least 48 + 12 + 8 = 68 px wide and 28 + 28 + 8 = 64 px high.
    if (!(plot.width() >= kTimeChartMinPlot) || !(plot.height() >= kTimeChartMinPlot)) {
        return std::nullopt;
    }
    ShowTimePlotLayout out;
    out.plot = plot;
    out.edges = {{{plot.left, plot.bottom}, {plot.right, plot.bottom}, kChartAxisColor, 1.0},
                 {{plot.left, plot.top}, {plot.left, plot.bottom}, kChartAxisColor, 1.0}};

    const ShowChartStyle style = styleOf(input.selection);
    const std::optional<MetricChannelId> channel = channelOf(input.selection);
    // Copied only when something is left out or converted: a long run has hundreds of
    // thousands of samples.
    std::vector<ShowChartSample> finite;
    // The span owns nothing: it views the input or the vector declared above. That vector must
    // stay outside the if block, or the span would dangle after it.
    std::span<const ShowChartSample> samples = input.samples;
    if (!std::all_of(samples.begin(), samples.end(), [](const ShowChartSample& s) {
            return std::isfinite(s.t) && std::isfinite(s.y);
        })) {
        finite = finiteSamples(samples);
        samples = finite;
    }
    // Declared at function level for the same reason: display may view it until the end of the
    // layout.
    std::vector<ShowChartSample> paced;
    std::span<const ShowChartSample> display = samples;
    // An empty channel compares unequal to speed, so distance and compass samples are left as they
    // are.
    if (channel == MetricChannelId::speed) {
        paced = showSamplesAsPace(samples);
        display = paced;
    }
    const double span = chartTimeSpan(input.tFinishSec);
    const auto xOf = [&](double t) { return chartTimeX(plot, span, t); };
    // Reads yMin and yMax from the result at each call. A value placed before the range is set
    // would land on the default 0 to 1 scale.
    const auto yOf = [&](double y) { return chartValueY(plot, out.yMin, out.yMax, y); };
    // Also goes through yOf, so labels may be added just after the range is known. The 7 px shift
    // sets the top-left anchored text about level with its value.
    const auto yLabel = [&](double value, std::string text, Argb color) {
        out.yLabels.push_back({std::move(text),
                               {kChartYLabelLeft, yOf(value) - 7},
                               10,
                               color,
                               false,
                               ChartTextAnchor::topLeft});
    };

    // The y range and its labels.
    std::optional<NiceAxis> axis;
    // The range covers the controls' distances as well as the samples: samples up to 35 m and a
    // control at 50 m build the axis for 50. Starting at 0 means no samples and no controls give
    // an axis for 0. Control distances have not been filtered yet, hence the extra finite test.
    if (style == ShowChartStyle::distanceFromZero) {
        double h = 0;
        for (const ShowChartSample& s : display) {
            h = std::max(h, s.y);
        }
        for (const ShowKpMarker& kp : input.kpMarkers) {
            if (std::isfinite(kp.distanceM)) {
                h = std::max(h, kp.distanceM);
            }
        }
        axis = niceDistanceAxis(h);
    } else if (style == ShowChartStyle::autoRange && !display.empty()) {
        // Whether there is anything to show is judged on the converted samples, but the axis
        // function is handed the unconverted ones with their channel, so for speed it receives
        // metres per second.
        axis = axisForShowMetric(*channel, samples);
    }
    // Three cases follow: an axis was built, a metric has nothing to show, or the chart is the
    // compass one.
    if (axis) {
        out.yMin = axis->min;
        out.yMax = axis->max;
        for (double tick : axis->ticks()) {
            yLabel(tick, showTickLabel(tick, axis->step), kChartAxisColor);
        }
    } else if (style == ShowChartStyle::autoRange) {
        out.yMin = 0;
        out.yMax = 1;
        // With no data the metric chart still gets a scale, labelled 0, 0.25, 0.5, 0.75 and 1. The
        // divisor must be 4.0, as integer division would turn the middle labels into 0.
        for (int i = 0; i <= 4; ++i) {
            const double value = i / 4.0;
            yLabel(value, showTickLabel(value, std::nullopt), kChartAxisColor);
        }
    } else {
        const double thr = compassGridStep(input.compassThresholdDeg);
        // Starting from the step keeps at least one grid line on each side, even with no samples
        // or with tiny deviations.
        double m = thr;
        for (const ShowChartSample& s : samples) {
            m = std::max(m, std::abs(s.y));
        }
        // Rounds the largest deviation up to a whole number of steps and mirrors it. With a step
        // of 3 and a largest deviation of 7, ceil(7 / 3) = 3, so the range is -9 to 9 with lines
        // at 3, 6 and 9 on both sides.
        out.yMax = std::max(1.0, std::ceil(m / thr)) * thr;
        out.yMin = -out.yMax;
        for (int k = 1; k <= kMaxGridLinesPerSide; ++k) {
            const double value = k * thr;
            // The small tolerance keeps the outermost line when rounding puts k * thr a hair above
            // the range's end.
            if (!(value <= out.yMax + 1e-9)) {
                break;
            }
            const std::string degrees = formatFixed(value, 0) + "\u00B0";
            out.gridLines.push_back(dashedHorizontal(plot, yOf(value), kCompassGridColor));
            yLabel(value, degrees, kCompassLabelColor);
            out.gridLines.push_back(dashedHorizontal(plot, yOf(-value), kCompassGridColor));
            yLabel(-value, "-" + degrees, kCompassLabelColor);
        }
        // The loop starts at 1, so the zero line is added here, once and without a label.
        out.gridLines.push_back(dashedHorizontal(plot, yOf(0), kCompassGridColor));
    }

    // Event lines: transform changes, start/finish switches (compass only), controls.
    for (double t : input.transformEventTimesSec) {
        if (!std::isfinite(t)) {
            continue;
        }
        const double x = xOf(t);
        out.eventLines.push_back(dashedVertical(x, plot.top, plot.bottom, kChartTransformColor));
        // The fixed height works because the plot's top is always at 28 px, whatever the canvas
        // size.
        out.eventLabels.push_back({"T", {x + 2, 30}, 9, kChartTransformColor, false, kBeside});
    }
    if (style == ShowChartStyle::compassDeviation) {
        for (double t : input.sfSwitchTimesSec) {
            if (!std::isfinite(t)) {
                continue;
            }
            const double x = xOf(t);
            out.eventLines.push_back(dashedVertical(x, plot.top, plot.bottom, kSfColor));
            // The plot ends at height - 28, so this label is placed 16 px above its bottom edge,
            // far from the transform and control labels near the top.
            out.eventLabels.push_back({"S/F", {x + 2, height - 44}, 9, kSfColor, false, kBeside});
        }
    }
    for (std::size_t i = 0; i < input.kpMarkers.size(); ++i) {
        const ShowKpMarker& kp = input.kpMarkers[i];
        if (!std::isfinite(kp.tSec)) {
            continue;
        }
        const double x = xOf(kp.tSec);
        // Parity follows the position in the list, and skipped markers count too. Even positions
        // put their two lines at 28 and 38, odd ones at 42 and 52.
        const double o = i % 2 == 1 ? 14 : 0;  // neighbours' labels on two heights
        out.eventLines.push_back(dashedVertical(x, plot.top, plot.bottom, kTimeChartKpLineColor));
        out.eventLabels.push_back({kpFirstLabel(kp), {x + 2, 28 + o}, 9, kKpColor, false, kBeside});
        out.eventLabels.push_back(
            {kpSecondLabel(kp), {x + 2, 38 + o}, 8, kKpColor, false, kBeside});
    }

    // The series and the controls' values on it.
    const auto kpDots = [&](std::span<const ShowChartSample> on, std::optional<Argb> ring) {
        // The samples passed in must be the ones the chart draws. For speed that means the pace
        // samples; with the unconverted ones the dots would leave the curve. A control without an
        // interpolated value gets no dot.
        for (const ShowKpMarker& kp : input.kpMarkers) {
            const std::optional<double> value = interpolateShowSampleY(on, kp.tSec);
            if (!value || !std::isfinite(kp.tSec)) {
                continue;
            }
            out.dots.push_back({{xOf(kp.tSec), yOf(*value)}, 4.5, kKpDotColor, ring});
        }
    };
    if (style == ShowChartStyle::compassDeviation) {
        const double zero = yOf(0);
        // Each deviation is a stem from the zero line to its dot, so the sign shows as up or down.
        // The controls' dots are appended after the samples' dots.
        for (const ShowChartSample& s : samples) {
            const ChartPoint at{xOf(s.t), yOf(s.y)};
            out.stems.push_back({{at.x, zero}, at, kCompassSampleColor, 1.5});
            out.dots.push_back({at, 3, kCompassSampleColor, std::nullopt});
        }
        if (!samples.empty()) {
            kpDots(samples, std::nullopt);
        }
    } else {
        // A line needs two points. A single sample leaves the series empty, though controls may
        // still get dots below.
        if (display.size() >= 2) {
            out.series = ChartPolyline{
                seriesPoints(display.size(),
                             [&](std::size_t i) {
                                 return ChartPoint{xOf(display[i].t), yOf(display[i].y)};
                             }),
                kSeriesColor, 2.0};
        }
        if (!display.empty()) {
            kpDots(display, kWhite);
        }
    }

    // Axis titles and the time labels.
    const ShowTimeChartTexts texts = showTimeChartTexts(input);
    out.axisTitles.push_back(
        {texts.xTitle, {(plot.left + plot.right) / 2 - 20, height - 16}, 11, kChartTitleColor});
    out.axisTitles.push_back({texts.yTitle,
                              {kChartYTitleX, (plot.top + plot.bottom) / 2 + 40},
                              11,
                              kChartTitleColor,
                              true});
    for (int i = 0; i <= 4; ++i) {
        // Uses the same span as xOf, so the labels agree with everything placed by time. A span of
        // 3600 s gives labels for 0, 900, 1800, 2700 and 3600 s. On a canvas 460 px wide the plot
        // is 400 px, and the middle label starts at 48 + 200 - 18 = 230.
        out.timeLabels.push_back({showChartTimeText(i * span / 4),
                                  {plot.left + i / 4.0 * plot.width() - 18, plot.bottom + 4},
                                  9,
                                  kChartAxisColor});
    }
    return out;
}

}  // namespace korvalt
