#pragma once

#include <set>
#include <string>

#include "app/scenario/hub_analytics_filter_state.h"
#include "base/seams/preferences_store.h"

namespace korvalt {

// The hub's scenario filter and the user's marked scenarios in the preferences store. Five
// fields of the filter are stored; the largest difficulty and terrain start as none every time.
struct HubAnalyticsPrefs {
    // Qualities split at ",", trimmed, empty pieces dropped; an empty audience is none; exactly
    // "filter" gives the filter mode, anything else highlight.
    static HubAnalyticsFilterState loadFilter(const PreferencesStore& store);
    // Writes the qualities joined by ",", the audience (empty for none), "filter" or
    // "highlight", the marked-only flag, and the minimum score. An unset score removes the
    // stored one, so a later load does not bring back a minimum the user cleared.
    static bool saveFilter(PreferencesStore& store, const HubAnalyticsFilterState& filter);

    // The scenario ids the user marked, read as the qualities are; nothing writes them.
    static std::set<std::string> loadMarked(const PreferencesStore& store);
};

}  // namespace korvalt
