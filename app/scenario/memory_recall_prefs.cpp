#include "app/scenario/memory_recall_prefs.h"

#include <algorithm>
#include <cmath>

#include "app/scenario/scenario_setting_keys.h"

namespace korvalt {

namespace {

double clampedRadius(double value) {
    if (!std::isfinite(value)) {
        return kMemoryRecallRadiusDefaultPx;
    }
    return std::clamp(value, kMemoryRecallRadiusMinPx, kMemoryRecallRadiusMaxPx);
}

}  // namespace

double loadMemoryRecallRadiusPx(const PreferencesStore& store) {
    if (const auto value = store.getDouble(kMemoryRecallRadiusPxKey)) {
        return clampedRadius(*value);
    }
    // A whole number may have been written as an integer by another build of the settings.
    if (const auto value = store.getInt(kMemoryRecallRadiusPxKey)) {
        return clampedRadius(static_cast<double>(*value));
    }
    return kMemoryRecallRadiusDefaultPx;
}

bool saveMemoryRecallRadiusPx(PreferencesStore& store, double radiusPx) {
    return store.setDouble(kMemoryRecallRadiusPxKey, clampedRadius(radiusPx));
}

}  // namespace korvalt
