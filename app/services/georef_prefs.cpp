/*
 * Loads and saves two settings of the map fit, with defaults for values never stored.
 */
#include "app/services/georef_prefs.h"

#include <algorithm>
#include <cstdint>

#include "app/services/settings_keys.h"

namespace korvalt {

bool loadUseRobustGeorefFit(const PreferencesStore& store) {
    return store.getBool(settings_keys::kGeorefRobustFit).value_or(true);
}

bool saveUseRobustGeorefFit(PreferencesStore& store, bool robust) {
    return store.setBool(settings_keys::kGeorefRobustFit, robust);
}

int loadGeorefMaxOrder(const PreferencesStore& store) {
    const std::optional<std::int64_t> stored = store.getInt(settings_keys::kGeorefMaxOrder);
    if (!stored) {
        return kGeorefMaxOrderDefault;
    }
    // Clamped while still 64 bits wide: a stored 4294967299 becomes 5, whereas narrowing first
    // could turn it into 3, which looks valid.
    return static_cast<int>(
        std::clamp<std::int64_t>(*stored, kGeorefMaxOrderMin, kGeorefMaxOrderMax));
}

// Out-of-range values are stored clamped, not refused: 9 is kept as 5, 0 as 2.
bool saveGeorefMaxOrder(PreferencesStore& store, int maxOrder) {
    return store.setInt(settings_keys::kGeorefMaxOrder,
                        std::clamp(maxOrder, kGeorefMaxOrderMin, kGeorefMaxOrderMax));
}

}  // namespace korvalt
