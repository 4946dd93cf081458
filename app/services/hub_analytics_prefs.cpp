#include "services/hub_analytics_prefs.h"

#include <limits>

#include "services/preference_values.h"
#include "services/settings_keys.h"

namespace korvalt {

namespace keys = settings_keys;
namespace pv = preference_values;

namespace {

constexpr std::string_view kFilterMode = "filter";
constexpr std::string_view kHighlightMode = "highlight";

std::string joinComma(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) {
            out.push_back(',');
        }
        out += item;
    }
    return out;
}

}  // namespace

std::vector<std::string> HubAnalyticsPrefs::loadMarked(const PreferencesStore& store) {
    return pv::splitCommaSet(store.getString(keys::kHubMarkedScenarios).value_or(""));
}

StoredHubFilter HubAnalyticsPrefs::loadStoredFilter(const PreferencesStore& store) {
    StoredHubFilter f;
    f.qualities = pv::splitCommaSet(store.getString(keys::kHubFilterQualities).value_or(""));
    if (auto audience = store.getString(keys::kHubFilterAudience); audience && !audience->empty()) {
        f.audience = std::move(*audience);
    }
    f.filterMode = store.getString(keys::kHubFilterMode) == kFilterMode;
    f.markedOnly = store.getBool(keys::kHubFilterMarkedOnly).value_or(false);
    if (const auto score = store.getInt(keys::kHubMinQualityScore);
        score && *score >= std::numeric_limits<int>::min() &&
        *score <= std::numeric_limits<int>::max()) {
        f.minQualityScore = static_cast<int>(*score);
    }
    return f;
}

bool HubAnalyticsPrefs::saveStoredFilter(PreferencesStore& store, const StoredHubFilter& filter) {
    bool ok = store.setString(keys::kHubFilterQualities, joinComma(filter.qualities));
    ok = store.setString(keys::kHubFilterAudience, filter.audience.value_or("")) && ok;
    ok = store.setString(keys::kHubFilterMode, filter.filterMode ? kFilterMode : kHighlightMode) &&
         ok;
    ok = store.setBool(keys::kHubFilterMarkedOnly, filter.markedOnly) && ok;
    ok = (filter.minQualityScore ? store.setInt(keys::kHubMinQualityScore, *filter.minQualityScore)
                                 : store.remove(keys::kHubMinQualityScore)) &&
         ok;
    return ok;
}

}  // namespace korvalt
