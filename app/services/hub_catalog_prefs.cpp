#include "app/services/hub_catalog_prefs.h"

#include "app/services/settings_keys.h"

namespace korvalt {

HubCatalogMode loadHubCatalogMode(const PreferencesStore& store) {
    const auto stored = store.getString(settings_keys::kHubCatalogMode);
    return stored && *stored == enumName(HubCatalogMode::cubeBrowser) ? HubCatalogMode::cubeBrowser
                                                                      : HubCatalogMode::chain;
}

bool saveHubCatalogMode(PreferencesStore& store, HubCatalogMode mode) {
    return store.setString(settings_keys::kHubCatalogMode, enumName(mode));
}

}  // namespace korvalt
