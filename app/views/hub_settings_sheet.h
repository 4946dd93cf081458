#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/scenario/hub_analytics_filter_state.h"
#include "app/scenario/scenario_analytics_catalog.h"
#include "app/scenario/scenario_copy.h"
#include "app/services/app_services.h"
#include "app/services/hub_catalog_prefs.h"
#include "app/views/screen.h"
#include "core/models/help_lang.h"

namespace korvalt {

// The hub's values the settings sheet starts from; it keeps its own copy afterwards.
struct HubSettingsValues {
    std::shared_ptr<const ScenarioCopy> copy;
    HelpLang lang = HelpLang::en;
    HubCatalogMode catalogMode = HubCatalogMode::chain;
    HubAnalyticsFilterState filter;
    // None while the hub has no analytics: the filter bar is left out.
    std::optional<ScenarioAnalyticsCatalog> analytics;
    std::set<std::string> markedIds;
};

// What the hub does behind the sheet's controls.
struct HubSettingsCallbacks {
    // The language change; `done` gets the failure's text, or none once the hub has switched.
    std::function<void(HelpLang, std::function<void(std::optional<std::string>)> done)>
        onLangChanged;
    std::function<void(HubCatalogMode)> onCatalogModeChanged;
    std::function<void(const HubAnalyticsFilterState&)> onFilterChanged;
    std::function<void()> onOpenSessionLog;
    std::function<void()> onOpenAssignments;
    std::function<void()> onOpenSprintHomework;
    // Given the text key of the address.
    std::function<void(const std::string& addressKey)> onOpenLink;
    std::function<void()> onQuit;
};

// The hub settings sheet: language, catalogue mode, the personal-account autosave, the scenario
// filter, the ways to the session log, the assignments and the sprint homework, the web pages
// and Quit. `done` runs once when it closes. Nothing opens when the screen is not shown.
void showHubSettingsSheet(Screen& screen, AppServices& services, HubSettingsValues values,
                          HubSettingsCallbacks callbacks, std::function<void()> done = {});

}  // namespace korvalt
