/*
 * Reads and writes one percent under a single key, handing the same default to the load and the
 * save; no range is applied here, so a negative percent is passed on unchanged.
 */
#include "app/services/stretch_prefs.h"

#include "app/services/preference_values.h"
#include "app/services/settings_keys.h"

namespace korvalt {

double loadStretchLpPercent(const PreferencesStore& store) {
    return preference_values::loadDouble(store, settings_keys::kStretchLpPercent,
                                         kStretchLpPercentDefault);
}

bool saveStretchLpPercent(PreferencesStore& store, double percent) {
    return preference_values::saveDouble(store, settings_keys::kStretchLpPercent, percent,
                                         kStretchLpPercentDefault);
}

}  // namespace korvalt
