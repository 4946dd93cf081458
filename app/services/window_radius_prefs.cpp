/*
 * Loads and saves two radii, each under its own key and with its own default and limits. The load
 * and the save of a radius hand the same limits to the shared clamping helpers.
 */
#include "app/services/window_radius_prefs.h"

#include "app/services/preference_values.h"
#include "app/services/settings_keys.h"

namespace korvalt {

namespace pv = preference_values;

double loadWindowRadiusM(const PreferencesStore& store) {
    return pv::loadClampedDouble(store, settings_keys::kWindowRadiusM, kWindowRadiusDefaultM,
                                 kWindowRadiusMinM, kWindowRadiusMaxM);
}

bool saveWindowRadiusM(PreferencesStore& store, double radiusM) {
    return pv::saveClampedDouble(store, settings_keys::kWindowRadiusM, radiusM,
                                 kWindowRadiusDefaultM, kWindowRadiusMinM, kWindowRadiusMaxM);
}

// The lower limit here is 1 m against 5 m for the window radius, so 3 m is in range for the view
// but not for the window.
double loadViewRadiusM(const PreferencesStore& store) {
    return pv::loadClampedDouble(store, settings_keys::kViewRadiusM, kViewRadiusDefaultM,
                                 kViewRadiusMinM, kViewRadiusMaxM);
}

bool saveViewRadiusM(PreferencesStore& store, double radiusM) {
    return pv::saveClampedDouble(store, settings_keys::kViewRadiusM, radiusM, kViewRadiusDefaultM,
                                 kViewRadiusMinM, kViewRadiusMaxM);
}

}  // namespace korvalt
