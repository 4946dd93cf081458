#pragma once

#include <string>
#include <string_view>

#include "app/services/settings_keys.h"
#include "base/seams/preferences_store.h"

namespace korvalt {

// The personal-account server's base address, setting "api_base_url".
class ApiConfig {
  public:
    static constexpr std::string_view kKey = settings_keys::kApiBaseUrl;
    // The server on this machine, as a development install runs it.
    static constexpr std::string_view kDefaultBaseUrl = "http://127.0.0.1:8000";

    // The stored address without surrounding white space and trailing "/"; the default when
    // nothing usable is stored. Read on every call, so a change applies to the next request.
    static std::string loadBaseUrl(const PreferencesStore& prefs);
    // Stores the address cleaned the same way, blank included (blank reads back as the default).
    static bool saveBaseUrl(PreferencesStore& prefs, std::string_view url);

    // The cleaning both use: trimmed, then every trailing "/" removed.
    static std::string normalize(std::string_view url);
};

}  // namespace korvalt
