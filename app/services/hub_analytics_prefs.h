#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/seams/preferences_store.h"

namespace korvalt {

// The stored part of the hub's scenario filter: five keys. The largest difficulty and terrain
// are not stored and start as none every time.
struct StoredHubFilter {
    std::vector<std::string> qualities;  // an ordered set of quality codes
    std::optional<std::string> audience;
    bool filterMode = false;  // false: highlight the matching scenarios; true: list only them
    bool markedOnly = false;
    std::optional<int> minQualityScore;

    bool operator==(const StoredHubFilter&) const = default;
};

struct HubAnalyticsPrefs {
    // The scenario ids the user marked, an ordered set; nothing writes them.
    static std::vector<std::string> loadMarked(const PreferencesStore& store);

    // Qualities split at ",", trimmed, empty pieces dropped; an empty audience is none; exactly
    // "filter" gives the filter mode, anything else highlight.
    static StoredHubFilter loadStoredFilter(const PreferencesStore& store);
    // Writes the qualities joined by ",", the audience (empty for none), "filter" or
    // "highlight", the marked-only flag, and the minimum score; an unset score removes the
    // stored one, so a later load does not bring back a minimum the user cleared.
    static bool saveStoredFilter(PreferencesStore& store, const StoredHubFilter& filter);
};

}  // namespace korvalt
