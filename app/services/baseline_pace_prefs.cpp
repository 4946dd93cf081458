#include "app/services/baseline_pace_prefs.h"

#include <cmath>

#include "app/services/settings_keys.h"

namespace korvalt {

namespace {

double validPace(double minPerKm) {
    return std::isfinite(minPerKm) && minPerKm > 0 ? minPerKm : kBaselinePaceDefaultMinPerKm;
}

}  // namespace

double loadBaselinePaceMinPerKm(const PreferencesStore& store) {
    return validPace(store.getDouble(settings_keys::kBaselinePaceMinPerKm)
                         .value_or(kBaselinePaceDefaultMinPerKm));
}

bool saveBaselinePaceMinPerKm(PreferencesStore& store, double minPerKm) {
    return store.setDouble(settings_keys::kBaselinePaceMinPerKm, validPace(minPerKm));
}

}  // namespace korvalt
