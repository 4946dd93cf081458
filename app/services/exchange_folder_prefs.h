#pragma once

#include <filesystem>
#include <optional>

#include "base/seams/preferences_store.h"

namespace korvalt {

// The folder of exports and of the import dialog's start; none means the downloads folder.
// Trimmed on load, and a path of blanks reads as none.
std::optional<std::filesystem::path> loadExchangeFolderPath(const PreferencesStore& store);
// Stores the path as given.
bool saveExchangeFolderPath(PreferencesStore& store, const std::filesystem::path& path);
bool clearExchangeFolderPath(PreferencesStore& store);

}  // namespace korvalt
