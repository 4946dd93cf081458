#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/geo/show_chart_records.h"
#include "core/import/metric_channel_catalog.h"

namespace korvalt {

// A y axis from `min` to `max` with a tick every `step`.
struct NiceAxis {
    double min = 0.0;
    double max = 1.0;
    double step = 1.0;

    bool operator==(const NiceAxis&) const = default;

    // The tick values min, min + step, ... (each the one before plus step) up to max with a
    // slack of a thousandth of a step; just [min] without a positive step or when max < min.
    // Never more than kMaxTicks values, so one absurd value cannot stall a chart.
    std::vector<double> ticks() const;

    static constexpr std::size_t kMaxTicks = 1000;
};

// Step tables, each tried in order.
inline constexpr std::array<double, 5> kGeneralAxisSteps{1, 2, 5, 10, 20};
inline constexpr std::array<double, 3> kCountAxisSteps{1, 2, 5};
inline constexpr std::array<double, 4> kMeterDeviationAxisSteps{10, 20, 50, 100};
inline constexpr std::array<double, 5> kElevationAxisSteps{10, 25, 50, 100, 250};
inline constexpr std::array<double, 4> kPaceAxisSteps{2.5, 5, 10, 15};
inline constexpr std::array<double, 5> kDistanceAxisSteps{250, 500, 1000, 2000, 5000};
inline constexpr std::array<double, 3> kHeartRateAxisSteps{10, 20, 30};

// An axis around [lo, hi] with the first step giving at most six intervals (the last step when
// none does); {0, 1, 1} when either end is not finite. ArgumentError for an empty table.
NiceAxis niceAxisRange(double lo, double hi, std::span<const double> steps);

// An axis from 0 up to at least x with the first step giving at most targetTicks + 1 intervals
// (the last step when none does); for x not above 0 or not finite, targetTicks first steps.
// ArgumentError for an empty table.
NiceAxis niceAxisFromZero(double x, std::span<const double> steps, int targetTicks = 5);

NiceAxis niceCountAxis(double largest);
NiceAxis niceMeterDeviationAxis(double largest);
NiceAxis niceElevationAxis(double largest);
NiceAxis nicePaceAxis(double largest);
NiceAxis niceDistanceAxis(double largest);
NiceAxis niceHeartRateAxis(double smallest, double largest);

// The axis of a metric channel's chart: speed as pace, elevation (and distance) from zero,
// heart rate from its own table, any other channel over the general range. Values that are not
// numbers are left out of the smallest and largest.
NiceAxis axisForShowMetric(MetricChannelId channel, std::span<const ShowChartSample> samples);

// Speeds in metres per second as paces in minutes per kilometre; speeds that are not finite or
// below 0.05 m/s (standing still) are dropped.
std::vector<ShowChartSample> showSamplesAsPace(std::span<const ShowChartSample> samples);

// The value of a series (ordered by time) at `t`: linear between neighbours, held at the ends.
// None for an empty series or a time that is not a number.
std::optional<double> interpolateShowSampleY(std::span<const ShowChartSample> samples, double t);

}  // namespace korvalt
