/*
 * Reads and writes one number of seconds under a single key, with the same default on both sides;
 * nothing is clamped, so a negative value keeps its meaning through a save.
 */
#include "app/services/track_tail_prefs.h"

#include "app/services/preference_values.h"
#include "app/services/settings_keys.h"

namespace korvalt {

double loadTrackTailSeconds(const PreferencesStore& store) {
    return preference_values::loadDouble(store, settings_keys::kTrackTailSeconds,
                                         kTrackTailSecondsDefault);
}

bool saveTrackTailSeconds(PreferencesStore& store, double seconds) {
    return preference_values::saveDouble(store, settings_keys::kTrackTailSeconds, seconds,
                                         kTrackTailSecondsDefault);
}

}  // namespace korvalt
