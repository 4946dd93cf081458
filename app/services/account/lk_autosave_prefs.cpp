/*
 * Reads and writes one boolean setting straight through the given store; an unset value reads as
 * false, nothing is cached.
 */
#include "app/services/account/lk_autosave_prefs.h"

#include "app/services/settings_keys.h"

namespace korvalt {

bool LkAutosavePrefs::isEnabled(const PreferencesStore& store) {
    return store.getBool(settings_keys::kLkAutosaveEnabled).value_or(false);
}

bool LkAutosavePrefs::setEnabled(PreferencesStore& store, bool enabled) {
    return store.setBool(settings_keys::kLkAutosaveEnabled, enabled);
}

}  // namespace korvalt
