/*
 * Picks round axis bounds and tick steps for charts and reads values off a sampled series.
 * `axisForShowMetric` finds the extremes of the samples and hands them to `niceAxisFromZero` or
 * `niceAxisRange`, mostly through a named axis with its own step table. Both choose the step with
 * `pickStep` and turn non-finite input into a default axis, so data without a single number still
 * gets one.
 */
#include "core/geo/show_chart_axis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/errors.h"

namespace korvalt {

namespace {

void requireSteps(std::span<const double> steps) {
    if (steps.empty()) {
        throw ArgumentError("An axis needs at least one step");
    }
}

// The first step that splits `span` into at most `intervals`, else the last step.
double pickStep(double span, std::span<const double> steps, double intervals) {
    // Relies on positive steps in rising order. For a span of 34, at most 6 intervals and the
    // steps 1, 2, 5, 10, 20, step 5 gives 6.8 and step 10 gives 3.4, so 10 is taken.
    for (double s : steps) {
        if (span / s <= intervals) {
            return s;
        }
    }
    return steps.back();
}

// Extremes of y over the samples; a NaN never wins a comparison, so it is left out. With no
// number at all the result is infinite, which the axes treat as no data.
double largestY(std::span<const ShowChartSample> samples) {
    double out = -std::numeric_limits<double>::infinity();
    for (const ShowChartSample& s : samples) {
        // `out` has to be the first argument: `std::max` returns its first when the comparison
        // with a NaN is false. `smallestY` relies on the same order.
        out = std::max(out, s.y);
    }
    return out;
}

double smallestY(std::span<const ShowChartSample> samples) {
    double out = std::numeric_limits<double>::infinity();
    for (const ShowChartSample& s : samples) {
        out = std::min(out, s.y);
    }
    return out;
}

}  // namespace

std::vector<double> NiceAxis::ticks() const {
    // The negated tests also catch a NaN in any of the three fields.
    if (!(step > 0) || !(max >= min)) {
        return {min};
    }
    std::vector<double> out;
    const double limit = max + 0.001 * step;
    // Repeated addition (not min + i * step) so the values match what the painters label; the
    // cap also ends the loop when step is too small to move the value at all.
    for (double v = min; v <= limit && out.size() < kMaxTicks; v += step) {
        out.push_back(v);
    }
    return out;
}

NiceAxis niceAxisRange(double lo, double hi, std::span<const double> steps) {
    requireSteps(steps);
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        return {0, 1, 1};
    }
    const double span = hi - lo;
    // A flat series gets one step on each side: 80 to 80 with a first step of 10 becomes 70 to 90.
    if (span == 0 || std::abs(span) < 1e-12) {
        const double s = steps.front();
        return {lo - s, hi + s, s};
    }
    const double s = pickStep(span, steps, 6);
    const double min = std::floor(lo / s) * s;
    // Rounding goes outward: 103 to 137 with step 10 becomes 100 to 140. The lower limit of `min +
    // s` keeps at least one interval.
    const double max = std::max(std::ceil(hi / s) * s, min + s);
    return {min, max, s};
}

NiceAxis niceAxisFromZero(double x, std::span<const double> steps, int targetTicks) {
    requireSteps(steps);
    if (std::isfinite(x) && x > 0) {
        // For 120 on the elevation steps with five target ticks, 10 gives 12 intervals and 25
        // gives 4.8, so the axis ends at 5 * 25 = 125.
        const double s = pickStep(x, steps, static_cast<double>(targetTicks) + 1);
        return {0, std::max(s, std::ceil(x / s) * s), s};
    }
    return {0, targetTicks * steps.front(), steps.front()};
}

NiceAxis niceCountAxis(double largest) {
    return niceAxisFromZero(largest, kCountAxisSteps, 6);
}

NiceAxis niceMeterDeviationAxis(double largest) {
    return niceAxisFromZero(largest, kMeterDeviationAxisSteps, 5);
}

NiceAxis niceElevationAxis(double largest) {
    return niceAxisFromZero(largest, kElevationAxisSteps, 5);
}

NiceAxis nicePaceAxis(double largest) {
    return niceAxisFromZero(largest, kPaceAxisSteps, 5);
}

NiceAxis niceDistanceAxis(double largest) {
    return niceAxisFromZero(largest, kDistanceAxisSteps, 5);
}

NiceAxis niceHeartRateAxis(double smallest, double largest) {
    return niceAxisRange(smallest, largest, kHeartRateAxisSteps);
}

NiceAxis axisForShowMetric(MetricChannelId channel, std::span<const ShowChartSample> samples) {
    if (samples.empty()) {
        switch (channel) {
            case MetricChannelId::speed:
                return nicePaceAxis(15);
            case MetricChannelId::ele:
                return niceElevationAxis(100);
            case MetricChannelId::hr:
                return niceHeartRateAxis(100, 180);
            default:
                return {0, 1, 1};
        }
    }
    if (channel == MetricChannelId::speed) {
        // The conversion can drop every sample, for instance when the runner stood still
        // throughout; the axis is then the same as for an empty series.
        const auto pace = showSamplesAsPace(samples);
        return nicePaceAxis(pace.empty() ? 15 : largestY(pace));
    }
    switch (channel) {
        case MetricChannelId::ele:
        case MetricChannelId::distance:
            return niceElevationAxis(largestY(samples));
        case MetricChannelId::hr:
            return niceHeartRateAxis(smallestY(samples), largestY(samples));
        default:
            return niceAxisRange(smallestY(samples), largestY(samples), kGeneralAxisSteps);
    }
}

std::vector<ShowChartSample> showSamplesAsPace(std::span<const ShowChartSample> samples) {
    std::vector<ShowChartSample> out;
    out.reserve(samples.size());
    for (const ShowChartSample& s : samples) {
        // The threshold also keeps the division away from zero. 2.5 m/s becomes 1000 / 150, about
        // 6.67 minutes per kilometre.
        if (std::isfinite(s.y) && s.y >= 0.05) {
            out.push_back({s.t, 1000.0 / (s.y * 60.0)});
        }
    }
    return out;
}

std::optional<double> interpolateShowSampleY(std::span<const ShowChartSample> samples, double t) {
    if (samples.empty() || std::isnan(t)) {
        return std::nullopt;
    }
    if (t <= samples.front().t) {
        return samples.front().y;
    }
    if (t >= samples.back().t) {
        return samples.back().y;
    }
    const auto it = std::partition_point(samples.begin(), samples.end(),
                                         [t](const ShowChartSample& s) { return s.t < t; });
    // Only a series out of order (or holding NaN times) can land at either end here.
    if (it == samples.begin()) {
        return samples.front().y;
    }
    if (it == samples.end()) {
        return samples.back().y;
    }
    // For samples (10, 100) and (20, 140), t = 15 gives u = 0.5 and the value 120.
    const ShowChartSample& b = *it;
    const ShowChartSample& a = *(it - 1);
    const double dt = b.t - a.t;
    const double u = dt > 0 ? (t - a.t) / dt : 0.0;
    return a.y + (b.y - a.y) * u;
}

}  // namespace korvalt
