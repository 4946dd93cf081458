#pragma once

#include <array>
#include <string_view>

#include "base/enum_names.h"
#include "base/seams/preferences_store.h"

namespace korvalt {

// Whether the hub lists scenario chains or single cubes.
enum class HubCatalogMode { chain, cubeBrowser };

template <>
struct EnumTraits<HubCatalogMode> {
    static constexpr std::string_view typeName = "HubCatalogMode";
    static constexpr std::array<std::string_view, 2> names{"chain", "cubeBrowser"};
};

// Exactly "cubeBrowser" gives the cube browser; every other text, and none, gives chains.
HubCatalogMode loadHubCatalogMode(const PreferencesStore& store);
bool saveHubCatalogMode(PreferencesStore& store, HubCatalogMode mode);

}  // namespace korvalt
