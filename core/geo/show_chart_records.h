#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvalt {

// One point of a chart series: seconds from the chart's zero and the value.
struct ShowChartSample {
    double t = 0.0;
    double y = 0.0;

    bool operator==(const ShowChartSample&) const = default;
};

// A named series of chart points.
struct ShowStepSeries {
    std::string key;
    std::vector<ShowChartSample> points;

    bool operator==(const ShowStepSeries&) const = default;
};

// A control or the finish on the time charts.
struct ShowKpMarker {
    // Position in the ordered course pixels: 1 for the first control, the last index for the
    // finish.
    int index = 0;
    // The control's label; none for the finish.
    std::optional<int> number;
    double tSec = 0.0;
    // Course distance from the start, in metres.
    double distanceM = 0.0;
    bool isFinish = false;

    bool operator==(const ShowKpMarker&) const = default;
};

// GPS accuracy and transform residual at one marker.
struct ShowKpGeorefSample {
    double tSec = 0.0;
    std::optional<double> accuracyM;
    std::optional<double> residualM;

    bool operator==(const ShowKpGeorefSample&) const = default;
};

}  // namespace korvalt
