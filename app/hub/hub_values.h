#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/scenario_analytics_catalog.h"
#include "app/services/account/lk_kvt_item.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "base/time.h"

namespace korvalt {

// The layer line of a package row: its included layers as the server listed them, else "gps"
// and "georef" from its flags, else "—".
std::string layersSummary(const LkKvtItem& item);

// A package's creation time on a row: local time as "YYYY-MM-DD HH:MM:SS".
std::string lkItemTimeText(Instant createdAt, const LocalZone& zone);

// "D3·T?" from the analytics of the scenario; none when they know neither value.
std::optional<std::string> scenarioDtLabel(const ScenarioAnalyticsCatalog* analytics,
                                           std::string_view scenarioId);

// A scenario row that can start is drawn whole; one that cannot is faded, more so when it does
// not run on this system at all.
double hubTileOpacity(bool canStart, bool osSupported);

// What the upload dialog returns.
struct UploadTitle {
    std::string title;
    std::optional<std::string> note;
    bool operator==(const UploadTitle&) const = default;
};

// The dialog's answer for the typed texts; none (the dialog stays open) for a blank title.
std::optional<UploadTitle> checkUploadTitle(std::string_view title, std::string_view note);

// The scenario ids a coach's assignments hint at: each assignment's "scenarioIdHint" (or, when
// absent or null, "scenario_id_hint") when it is non-empty text, and every task's
// "scenarioIdHint" that is text, the empty text included.
std::set<std::string> coachScenarioHints(const std::vector<Json>& assignments);

}  // namespace korvalt
