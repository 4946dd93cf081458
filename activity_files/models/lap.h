#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "activity_files/models/sport.h"
#include "base/time.h"

namespace korvalt {

// One lap: a FIT lap, a GPX segment or a TCX lap.
struct Lap {
    std::string label{};
    Instant startTime{};
    Instant endTime{};
    std::optional<double> distanceMeters{};
    std::optional<double> totalCalories{};  // kcal
    std::optional<double> avgSpeed{};       // m/s
    std::optional<double> maxSpeed{};
    std::optional<double> avgHeartRate{};  // bpm
    std::optional<double> maxHeartRate{};
    std::optional<double> avgCadence{};
    std::optional<double> maxCadence{};
    std::optional<double> avgPower{};  // W
    std::optional<double> maxPower{};
    std::optional<int> event{};  // FIT lap event and event type
    std::optional<int> eventType{};
    std::optional<int> numActiveLengths{};
    std::optional<SwimStroke> swimStroke{};
    std::optional<std::string> intensity{};  // TCX texts
    std::optional<std::string> triggerMethod{};
    // Format fields with no value above, by field number.
    std::map<int, double> extraFields{};
    std::map<int, std::vector<double>> extraArrays{};

    friend bool operator==(const Lap&, const Lap&) = default;
};

}  // namespace korvalt
