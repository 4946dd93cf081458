/*
 * Adds on raw 64-bit microsecond counts, where overflow can be detected before an instant is made.
 */
#include "base/instant_math.h"

#include <cstdint>
#include <limits>

namespace korvalt {

Instant addSaturating(Instant t, Duration d) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(toEpochMicros(t), d.count(), &sum)) {
        // Overflow needs both operands of one sign, so the sign of `d` tells which end was passed.
        sum = d.count() > 0 ? std::numeric_limits<std::int64_t>::max()
                            : std::numeric_limits<std::int64_t>::min();
    }
    return instantFromEpochMicros(sum);
}

}  // namespace korvalt
