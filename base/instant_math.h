#pragma once

#include "base/time.h"

namespace korvalt {

// `t` moved by `d`, held at the ends of the representable range instead of overflowing: stored
// durations may be as large as a duration can hold.
Instant addSaturating(Instant t, Duration d);

}  // namespace korvalt
