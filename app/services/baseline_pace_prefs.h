#pragma once

#include "base/seams/preferences_store.h"

namespace korvalt {

inline constexpr double kBaselinePaceDefaultMinPerKm = 6.0;

// Pace on a flat forest path, for the cubes that simulate a runner. A value that is not above 0
// (NaN and infinity included) becomes 6 on both sides.
double loadBaselinePaceMinPerKm(const PreferencesStore& store);
bool saveBaselinePaceMinPerKm(PreferencesStore& store, double minPerKm);

}  // namespace korvalt
