#include "app/services/compass_prefs.h"

#include "app/services/preference_values.h"
#include "app/services/settings_keys.h"

namespace korvalt {

namespace pv = preference_values;

bool loadCompassNavEnabled(const PreferencesStore& store) {
    return pv::loadBool(store, settings_keys::kCompassNavEnabled, true);
}

bool loadCompassUseTrueNorth(const PreferencesStore& store) {
    return pv::loadBool(store, settings_keys::kCompassUseTrueNorth, true);
}

bool saveCompassUseTrueNorth(PreferencesStore& store, bool trueNorth) {
    return store.setBool(settings_keys::kCompassUseTrueNorth, trueNorth);
}

double loadCompassDeviationThresholdDeg(const PreferencesStore& store) {
    return pv::loadDouble(store, settings_keys::kCompassDeviationThresholdDeg,
                          kCompassDeviationThresholdDefaultDeg);
}

bool saveCompassDeviationThresholdDeg(PreferencesStore& store, double degrees) {
    return pv::saveDouble(store, settings_keys::kCompassDeviationThresholdDeg, degrees,
                          kCompassDeviationThresholdDefaultDeg);
}

}  // namespace korvalt
