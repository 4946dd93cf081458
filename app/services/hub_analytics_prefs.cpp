/*
 * Translates the hub filter and the marked scenario ids between their in-memory types and single
 * preference values. Lists are kept as one comma-separated string, and a missing or unusable value
 * gives a default instead of an error. Loading and saving the filter use the same keys and must
 * change together.
 */
#include "app/services/hub_analytics_prefs.h"

#include <limits>

#include "app/services/preference_values.h"
#include "app/services/settings_keys.h"

namespace korvalt {

namespace keys = settings_keys;
namespace pv = preference_values;

namespace {

// Items must hold no comma, since loading splits there: "a,b" comes back as two items.
std::string joinComma(const InsertionOrderedSet<std::string>& items) {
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

HubAnalyticsFilterState HubAnalyticsPrefs::loadFilter(const PreferencesStore& store) {
    HubAnalyticsFilterState f;
    const std::vector<std::string> qualities =
        pv::splitCommaSet(store.getString(keys::kHubFilterQualities).value_or(""));
    f.qualities = InsertionOrderedSet<std::string>(qualities.begin(), qualities.end());
    if (auto audience = store.getString(keys::kHubFilterAudience); audience && !audience->empty()) {
        f.audience = std::move(*audience);
    }
    f.mode = store.getString(keys::kHubFilterMode) == enumName(HubAnalyticsListMode::filter)
                 ? HubAnalyticsListMode::filter
                 : HubAnalyticsListMode::highlight;
    f.markedOnly = store.getBool(keys::kHubFilterMarkedOnly).value_or(false);
    // The stored integer can be wider than int. One outside the range is ignored, as narrowing it
    // would give an unrelated score.
    if (const auto score = store.getInt(keys::kHubMinQualityScore);
        score && *score >= std::numeric_limits<int>::min() &&
        *score <= std::numeric_limits<int>::max()) {
        f.minQualityScore = static_cast<int>(*score);
    }
    return f;
}

bool HubAnalyticsPrefs::saveFilter(PreferencesStore& store, const HubAnalyticsFilterState& filter) {
    bool ok = store.setString(keys::kHubFilterQualities, joinComma(filter.qualities));
    // The call stands left of "&& ok" so that it runs even after an earlier failure; the other way
    // round, one failed write would skip all that follow.
    ok = store.setString(keys::kHubFilterAudience, filter.audience.value_or("")) && ok;
    ok = store.setString(keys::kHubFilterMode, enumName(filter.mode)) && ok;
    ok = store.setBool(keys::kHubFilterMarkedOnly, filter.markedOnly) && ok;
    ok = (filter.minQualityScore ? store.setInt(keys::kHubMinQualityScore, *filter.minQualityScore)
                                 : store.remove(keys::kHubMinQualityScore)) &&
         ok;
    return ok;
}

std::set<std::string> HubAnalyticsPrefs::loadMarked(const PreferencesStore& store) {
    const std::vector<std::string> ids =
        pv::splitCommaSet(store.getString(keys::kHubMarkedScenarios).value_or(""));
    // The set sorts the ids and drops repeats: "b,a,b" gives a and b.
    return std::set<std::string>(ids.begin(), ids.end());
}

}  // namespace korvalt
