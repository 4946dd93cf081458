#pragma once

#include "base/seams/preferences_store.h"

namespace korvalt {

// Radii of the training modes, in metres: the map windows of the window mode, and the view of the
// corridor, marking and home-run modes. Both sides clamp, so neither a hand-edited store nor a
// sheet can leave the ranges.
inline constexpr double kWindowRadiusDefaultM = 100;
inline constexpr double kWindowRadiusMinM = 5;
inline constexpr double kWindowRadiusMaxM = 5000;
inline constexpr double kViewRadiusDefaultM = 30;
inline constexpr double kViewRadiusMinM = 1;
inline constexpr double kViewRadiusMaxM = 5000;

double loadWindowRadiusM(const PreferencesStore& store);
bool saveWindowRadiusM(PreferencesStore& store, double radiusM);

double loadViewRadiusM(const PreferencesStore& store);
bool saveViewRadiusM(PreferencesStore& store, double radiusM);

}  // namespace korvalt
