#include "app/services/account/api_config.h"

#include "base/text.h"

namespace korvalt {

std::string ApiConfig::normalize(std::string_view url) {
    std::string_view out = trimBlanks(url);
    while (!out.empty() && out.back() == '/') {
        out.remove_suffix(1);
    }
    return std::string(out);
}

std::string ApiConfig::loadBaseUrl(const PreferencesStore& prefs) {
    const auto stored = prefs.getString(kKey);
    std::string url = stored ? normalize(*stored) : std::string();
    // A value of only slashes would leave no address at all; treat it like a blank one.
    return url.empty() ? std::string(kDefaultBaseUrl) : url;
}

bool ApiConfig::saveBaseUrl(PreferencesStore& prefs, std::string_view url) {
    return prefs.setString(kKey, normalize(url));
}

}  // namespace korvalt
