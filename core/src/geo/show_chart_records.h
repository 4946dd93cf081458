#pragma once

#include <string>
#include <vector>

namespace korvalt {

// One point of a chart series: seconds from the chart's zero and the value.
struct ShowChartSample {
    double t = 0.0;
    double y = 0.0;
};

// A named series of chart points.
struct ShowStepSeries {
    std::string key;
    std::vector<ShowChartSample> points;
};

}  // namespace korvalt
