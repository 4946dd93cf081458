#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace korvalt {

// Durations and instants carry microseconds; instants are UTC.
using Duration = std::chrono::microseconds;
using Instant = std::chrono::sys_time<Duration>;
using LocalTime = std::chrono::local_time<Duration>;

// A duration as seconds: its whole milliseconds (truncated toward zero) divided by 1000.
double toSeconds(Duration d);

// Seconds from `from` to `to`, by the same rule as toSeconds.
double secondsBetween(Instant from, Instant to);

// Seconds read back: the number times 1000 rounded to the nearest millisecond (halves away
// from zero). None when the number is not finite or too large for a duration.
std::optional<Duration> durationFromSeconds(double seconds);

// Microseconds since the Unix epoch and back.
constexpr std::int64_t toEpochMicros(Instant t) {
    return t.time_since_epoch().count();
}
constexpr Instant instantFromEpochMicros(std::int64_t us) {
    return Instant{Duration{us}};
}

}  // namespace korvalt
