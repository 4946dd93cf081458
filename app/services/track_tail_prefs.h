#pragma once

#include "base/seams/preferences_store.h"

namespace korvalt {

inline constexpr double kTrackTailSecondsDefault = 60;

// Seconds of track drawn behind the runner: below 0 the whole path, 0 none. No bounds.
double loadTrackTailSeconds(const PreferencesStore& store);
bool saveTrackTailSeconds(PreferencesStore& store, double seconds);

}  // namespace korvalt
