#pragma once

#include "base/seams/preferences_store.h"

namespace korvalt {

inline constexpr double kStretchLpPercentDefault = 20;

// The one route-stretch percent applied to every leg of both work modes at the field screen's
// start. No bounds.
double loadStretchLpPercent(const PreferencesStore& store);
bool saveStretchLpPercent(PreferencesStore& store, double percent);

}  // namespace korvalt
