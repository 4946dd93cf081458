#pragma once

#include "base/time.h"

namespace korvalt {

// 1989-12-31T00:00:00Z: a raw FIT timestamp counts whole seconds from here.
Instant fitEpoch();

}  // namespace korvalt
