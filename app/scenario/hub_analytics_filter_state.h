#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/scenario_analytics_catalog.h"
#include "base/enum_names.h"
#include "base/insertion_ordered_set.h"

namespace korvalt {

// highlight: every scenario stays listed and the matching ones are marked; filter: the others
// are removed.
enum class HubAnalyticsListMode { highlight, filter };

template <>
struct EnumTraits<HubAnalyticsListMode> {
    static constexpr std::string_view typeName = "HubAnalyticsListMode";
    static constexpr std::array<std::string_view, 2> names{"highlight", "filter"};
};

// The hub's scenario filter.
struct HubAnalyticsFilterState {
    // Chosen quality codes; empty: no quality test.
    InsertionOrderedSet<std::string> qualities;
    std::optional<std::string> audience;
    HubAnalyticsListMode mode = HubAnalyticsListMode::highlight;
    // Only marked scenarios are listed.
    bool markedOnly = false;
    // None: the catalogue's default minimum.
    std::optional<int> minQualityScore;
    std::optional<int> maxDifficulty;
    std::optional<int> maxTerrain;

    // Named changes for `copyWith`; an absent field keeps its value. A clear flag empties its
    // field whatever value is given beside it.
    struct Changes {
        std::optional<InsertionOrderedSet<std::string>> qualities{};
        std::optional<std::string> audience{};
        std::optional<HubAnalyticsListMode> mode{};
        std::optional<bool> markedOnly{};
        std::optional<int> maxDifficulty{};
        std::optional<int> maxTerrain{};
        bool clearAudience = false;
        bool clearMaxDifficulty = false;
        bool clearMaxTerrain = false;
    };

    // `minQualityScore` is carried over unchanged; the settings set it on their own.
    HubAnalyticsFilterState copyWith(const Changes& changes) const;

    friend bool operator==(const HubAnalyticsFilterState&,
                           const HubAnalyticsFilterState&) = default;
};

// Whether a scenario (nullptr: one without analytics) passes the filter.
bool scenarioMatchesAnalytics(const ScenarioAnalytics* analytics, int defaultMinScore,
                              const HubAnalyticsFilterState& filter, bool primaryAudienceOnly);

// The scenario ids to list, in the given order: the marked ones only when asked, and in filter
// mode only those that match.
std::vector<std::string> applyHubAnalyticsToScenarioIds(const ScenarioAnalyticsCatalog& catalog,
                                                        const HubAnalyticsFilterState& filter,
                                                        const std::set<std::string>& markedIds,
                                                        const std::vector<std::string>& ids);

}  // namespace korvalt
