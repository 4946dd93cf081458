#pragma once

#include <string>
#include <string_view>

#include "app/services/settings_keys.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"

namespace korvalt {

// This installation's device id: the stored one when it has at least 8 characters, else a new
// one of 16 secure random bytes written as 8-4-4-4-12 lower-case hex (no UUID version bits),
// stored before it is returned. Throws IoError when the new id cannot be stored, since an id
// that changes on every login would bind each login to a different device.
std::string loadOrCreateDeviceId(PreferencesStore& prefs, RandomSource& random);

}  // namespace korvalt
