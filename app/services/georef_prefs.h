#pragma once

#include "base/seams/preferences_store.h"

namespace korvalt {

// How the field screen fits the map to GPS.
inline constexpr int kGeorefMaxOrderDefault = 5;
inline constexpr int kGeorefMaxOrderMin = 2;
inline constexpr int kGeorefMaxOrderMax = 5;

// Robust fit (outliers down-weighted); off gives the plain weighted fit. Default on.
bool loadUseRobustGeorefFit(const PreferencesStore& store);
bool saveUseRobustGeorefFit(PreferencesStore& store, bool robust);

// The largest number of anchors in one fit, within [2, 5] on both sides.
int loadGeorefMaxOrder(const PreferencesStore& store);
bool saveGeorefMaxOrder(PreferencesStore& store, int maxOrder);

}  // namespace korvalt
