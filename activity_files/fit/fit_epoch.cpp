/*
 * Builds the FIT zero point once, from its Unix seconds.
 */
#include "activity_files/fit/fit_epoch.h"

namespace korvalt {

Instant fitEpoch() {
    static const Instant epoch = instantFromEpochMicros(631065600LL * 1'000'000);
    return epoch;
}

}  // namespace korvalt
