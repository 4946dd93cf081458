#pragma once

#include "base/seams/preferences_store.h"

namespace korvalt {

// The switch of the personal-account autosave: off until the user turns it on.
class LkAutosavePrefs {
  public:
    static bool isEnabled(const PreferencesStore& store);
    // False when the store refused the value.
    static bool setEnabled(PreferencesStore& store, bool enabled);
};

}  // namespace korvalt
