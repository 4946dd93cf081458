#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/scenario/hub_analytics_filter_state.h"

namespace korvalt {

// The controls of the hub's filter bar, each a reducer from the shown filter and one user
// event to the filter to report. Every result is made with `copyWith`, so the fields a control
// does not name (the minimum quality score among them) travel unchanged.
namespace hub_filter {

inline const std::vector<std::string> kQualityCodes{"P", "V", "K", "R", "U"};
inline const std::vector<std::string> kAudienceCodes{"T", "N", "Sp", "Tr"};
inline const std::vector<int> kLimits{2, 3, 4};

// A quality chip was selected (true) or unselected (false).
HubAnalyticsFilterState toggleQuality(const HubAnalyticsFilterState& filter,
                                      const std::string& code, bool selected);
// An audience entry was chosen; an empty code is "audience.all".
HubAnalyticsFilterState chooseAudience(const HubAnalyticsFilterState& filter,
                                       const std::string& code);
HubAnalyticsFilterState chooseMode(const HubAnalyticsFilterState& filter,
                                   HubAnalyticsListMode mode);
// The "any" chip clears both limits however it was tapped.
HubAnalyticsFilterState tapAnyLimit(const HubAnalyticsFilterState& filter);
HubAnalyticsFilterState toggleDifficulty(const HubAnalyticsFilterState& filter, int limit,
                                         bool selected);
HubAnalyticsFilterState toggleTerrain(const HubAnalyticsFilterState& filter, int limit,
                                      bool selected);
HubAnalyticsFilterState toggleMarkedOnly(const HubAnalyticsFilterState& filter, bool selected);

bool anyLimitSelected(const HubAnalyticsFilterState& filter);
// Nothing marks scenarios yet, so the chip would only empty the list; it stays while the flag
// is on so that a stored flag can still be switched off.
bool markedChipVisible(const HubAnalyticsFilterState& filter,
                       const std::set<std::string>& markedIds);

}  // namespace hub_filter

}  // namespace korvalt
