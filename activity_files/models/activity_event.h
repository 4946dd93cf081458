#pragma once

#include <optional>

#include "base/time.h"

namespace korvalt {

// The FIT event, length and set messages an activity keeps in file order. Nothing in the
// program reads their content yet; they travel with the activity.
struct ActivityEvent {
    Instant time{};
    int event = 0;
    int eventType = 0;
    std::optional<int> data{};

    friend bool operator==(const ActivityEvent&, const ActivityEvent&) = default;
};

struct SwimLength {
    Instant startTime{};
    Instant endTime{};
    std::optional<int> lengthType{};
    std::optional<int> totalStrokes{};
    std::optional<double> avgSpeed{};  // m/s
    std::optional<int> swimStroke{};   // FIT stroke number

    friend bool operator==(const SwimLength&, const SwimLength&) = default;
};

struct WorkoutSet {
    Instant startTime{};
    Instant endTime{};
    std::optional<int> setType{};
    std::optional<int> category{};
    std::optional<int> repetitions{};
    std::optional<double> weight{};

    friend bool operator==(const WorkoutSet&, const WorkoutSet&) = default;
};

}  // namespace korvalt
