/*
 * Narrows a list of scenario ids by marks and analytics ratings. applyHubAnalyticsToScenarioIds
 * checks the marks in each mode, but calls scenarioMatchesAnalytics only in filter mode, passing
 * the catalog's defaults. copyWith derives a changed filter and leaves the original untouched.
 */
#include "app/scenario/hub_analytics_filter_state.h"

#include <algorithm>

namespace korvalt {

namespace {

bool listed(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

HubAnalyticsFilterState HubAnalyticsFilterState::copyWith(const Changes& c) const {
    HubAnalyticsFilterState s = *this;
    if (c.qualities) {
        s.qualities = *c.qualities;
    }
    // An empty optional in the changes means leave as is, so removing a value needs its own flag,
    // which wins if a new value is given too.
    if (c.clearAudience) {
        s.audience.reset();
    } else if (c.audience) {
        s.audience = c.audience;
    }
    if (c.mode) {
        s.mode = *c.mode;
    }
    if (c.markedOnly) {
        s.markedOnly = *c.markedOnly;
    }
    if (c.clearMaxDifficulty) {
        s.maxDifficulty.reset();
    } else if (c.maxDifficulty) {
        s.maxDifficulty = c.maxDifficulty;
    }
    if (c.clearMaxTerrain) {
        s.maxTerrain.reset();
    } else if (c.maxTerrain) {
        s.maxTerrain = c.maxTerrain;
    }
    return s;
}

bool scenarioMatchesAnalytics(const ScenarioAnalytics* a, int defaultMinScore,
                              const HubAnalyticsFilterState& filter, bool primaryAudienceOnly) {
    // A scenario without analytics passes only if no rating is asked for; a minimum score alone
    // does not exclude it.
    if (a == nullptr) {
        // An empty audience text still counts as asking something here.
        return filter.qualities.empty() && !filter.audience && !filter.maxDifficulty &&
               !filter.maxTerrain;
    }
    const int minScore = filter.minQualityScore.value_or(defaultMinScore);
    for (const std::string& quality : filter.qualities) {
        const int* score = a->qualities.find(quality);
        // A quality that is not rated counts as 0, so it fails any minimum above 0. Every chosen
        // quality must reach the minimum: with 3, scores of 4 and 2 fail.
        if ((score ? *score : 0) < minScore) {
            return false;
        }
    }
    if (filter.audience && !filter.audience->empty()) {
        const bool primary = listed(a->audiencesPrimary, *filter.audience);
        const bool secondary =
            !primaryAudienceOnly && listed(a->audiencesSecondary, *filter.audience);
        if (!primary && !secondary) {
            return false;
        }
    }
    // An unrated difficulty fails once a limit is set, and a value equal to the limit passes.
    // Terrain works the same way.
    if (filter.maxDifficulty && (!a->difficulty || *a->difficulty > *filter.maxDifficulty)) {
        return false;
    }
    if (filter.maxTerrain && (!a->terrain || *a->terrain > *filter.maxTerrain)) {
        return false;
    }
    return true;
}

// Keeps the order of the ids and any duplicates among them.
std::vector<std::string> applyHubAnalyticsToScenarioIds(const ScenarioAnalyticsCatalog& catalog,
                                                        const HubAnalyticsFilterState& filter,
                                                        const std::set<std::string>& markedIds,
                                                        const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    for (const std::string& id : ids) {
        if (filter.markedOnly && !markedIds.contains(id)) {
            continue;
        }
        if (filter.mode == HubAnalyticsListMode::filter &&
            !scenarioMatchesAnalytics(catalog[id], catalog.minQualityScoreDefault, filter,
                                      catalog.primaryAudienceOnly)) {
            continue;
        }
        out.push_back(id);
    }
    return out;
}

}  // namespace korvalt
