#pragma once

#include "base/seams/preferences_store.h"

namespace korvalt {

// How the replay (Play) and the Show map draw tracks and runners.
struct RgVizPrefs {
    bool speedColors = true;  // colour the track by pace
    double greenPace = 4;     // min/km at which the pace colour is full green
    double redPace = 8;       // min/km at which it is full red
    double tickSec = 10;      // a dot on the track every N seconds; 0 = no dots
    bool runnerDisks = true;  // runners drawn as disks

    bool operator==(const RgVizPrefs&) const = default;
};

// No bounds are applied here (the play/show settings sheet keeps its own); a stored value that
// is not finite reads as its default.
RgVizPrefs loadRgVizPrefs(const PreferencesStore& store);
// Writes the five keys in field order; true when all were accepted.
bool saveRgVizPrefs(PreferencesStore& store, const RgVizPrefs& prefs);

}  // namespace korvalt
