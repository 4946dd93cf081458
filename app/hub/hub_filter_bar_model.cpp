/*
 * Turns one user event on the filter bar into a new filter, and works out from a filter how two of
 * the chips show. The reducers take the filter by const reference and keep no state, so a change
 * exists only in the returned value and the caller has to hold on to it. Setting a value and
 * removing it go through separate fields of the change set, such as a limit and its clear flag.
 */
#include "app/hub/hub_filter_bar_model.h"

namespace korvalt::hub_filter {

using Changes = HubAnalyticsFilterState::Changes;

HubAnalyticsFilterState toggleQuality(const HubAnalyticsFilterState& filter,
                                      const std::string& code, bool selected) {
    // The change set carries the whole set of codes, not one addition or removal, so the edit is
    // made on a copy and handed over complete.
    InsertionOrderedSet<std::string> qualities = filter.qualities;
    if (selected) {
        qualities.insert(code);
    } else {
        qualities.erase(code);
    }
    return filter.copyWith(Changes{.qualities = std::move(qualities)});
}

HubAnalyticsFilterState chooseAudience(const HubAnalyticsFilterState& filter,
                                       const std::string& code) {
    // The empty code becomes the clear flag and is never passed on as an audience of its own.
    if (code.empty()) {
        return filter.copyWith(Changes{.clearAudience = true});
    }
    return filter.copyWith(Changes{.audience = code});
}

HubAnalyticsFilterState chooseMode(const HubAnalyticsFilterState& filter,
                                   HubAnalyticsListMode mode) {
    return filter.copyWith(Changes{.mode = mode});
}

HubAnalyticsFilterState tapAnyLimit(const HubAnalyticsFilterState& filter) {
    return filter.copyWith(Changes{.clearMaxDifficulty = true, .clearMaxTerrain = true});
}

HubAnalyticsFilterState toggleDifficulty(const HubAnalyticsFilterState& filter, int limit,
                                         bool selected) {
    if (selected) {
        return filter.copyWith(Changes{.maxDifficulty = limit});
    }
    // `limit` plays no part here: unselecting 3 clears the difficulty limit whatever its value,
    // and the terrain limit is not named.
    return filter.copyWith(Changes{.clearMaxDifficulty = true});
}

HubAnalyticsFilterState toggleTerrain(const HubAnalyticsFilterState& filter, int limit,
                                      bool selected) {
    if (selected) {
        return filter.copyWith(Changes{.maxTerrain = limit});
    }
    return filter.copyWith(Changes{.clearMaxTerrain = true});
}

HubAnalyticsFilterState toggleMarkedOnly(const HubAnalyticsFilterState& filter, bool selected) {
    return filter.copyWith(Changes{.markedOnly = selected});
}

// Derived from the two limits, not stored: a terrain limit alone is enough to unselect the "any"
// chip.
bool anyLimitSelected(const HubAnalyticsFilterState& filter) {
    return !filter.maxDifficulty && !filter.maxTerrain;
}

bool markedChipVisible(const HubAnalyticsFilterState& filter,
                       const std::set<std::string>& markedIds) {
    return filter.markedOnly || !markedIds.empty();
}

}  // namespace korvalt::hub_filter
