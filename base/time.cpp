/*
 * Converts between microsecond durations and floating-point seconds at millisecond resolution, so
 * a trip through both directions loses anything finer than a millisecond.
 */
#include "base/time.h"

#include <cmath>

namespace korvalt {

double toSeconds(Duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d);  // truncates
    return static_cast<double>(ms.count()) / 1000.0;
}

double secondsBetween(Instant from, Instant to) {
    return toSeconds(to - from);
}

std::optional<Duration> durationFromSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    const double ms = std::round(seconds * 1000.0);
    // Leaves headroom so that the microsecond count stays inside 64 bits.
    constexpr double kMaxMs = 9.0e15;
    // Tested before the cast below, since converting a double outside the integer's range is
    // undefined behaviour.
    if (std::fabs(ms) > kMaxMs) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<Duration>(
        std::chrono::milliseconds{static_cast<std::int64_t>(ms)});
}

}  // namespace korvalt
