#pragma once

#include "base/seams/preferences_store.h"

namespace korvalt {

// Compass settings of the field screen.
inline constexpr double kCompassDeviationThresholdDefaultDeg = 3;

// Read once at the field screen's start; nothing writes it.
bool loadCompassNavEnabled(const PreferencesStore& store);

// Compare with true north (declination removed) rather than magnetic north. Default on.
bool loadCompassUseTrueNorth(const PreferencesStore& store);
bool saveCompassUseTrueNorth(PreferencesStore& store, bool trueNorth);

// Only deviations above this many degrees are logged. No bounds here; the sheets refuse
// negative entries.
double loadCompassDeviationThresholdDeg(const PreferencesStore& store);
bool saveCompassDeviationThresholdDeg(PreferencesStore& store, double degrees);

}  // namespace korvalt
