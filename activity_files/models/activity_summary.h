#pragma once

#include <map>
#include <optional>
#include <vector>

#include "activity_files/models/sport.h"
#include "base/time.h"

namespace korvalt {

// The summary of one session (a FIT session; the GeoJSON reader fills only the calories).
struct ActivitySummary {
    std::optional<Duration> totalElapsedTime{};
    std::optional<Duration> totalTimerTime{};
    std::optional<double> totalDistanceMeters{};
    std::optional<double> avgSpeed{};  // m/s
    std::optional<double> maxSpeed{};
    std::optional<double> avgHeartRate{};  // bpm
    std::optional<double> maxHeartRate{};
    std::optional<double> avgCadence{};
    std::optional<double> maxCadence{};
    std::optional<double> avgPower{};  // W
    std::optional<double> maxPower{};
    std::optional<double> totalCalories{};  // kcal
    std::optional<double> poolLengthMeters{};
    std::optional<int> numActiveLengths{};
    std::optional<SwimStroke> swimStroke{};
    std::optional<double> avgStrokeCount{};
    std::optional<int> subSport{};  // FIT sub-sport number
    std::optional<int> totalCycles{};
    std::optional<Sport> sport{};
    std::map<int, double> extraFields{};
    std::map<int, std::vector<double>> extraArrays{};

    friend bool operator==(const ActivitySummary&, const ActivitySummary&) = default;
};

}  // namespace korvalt
