/*
 * Keeps one folder path as text under a single settings key, where a removed key and a blank text
 * both load as no folder.
 */
#include "app/services/exchange_folder_prefs.h"

#include <string>

#include "app/services/preference_values.h"
#include "app/services/settings_keys.h"
#include "base/text.h"

namespace korvalt {

std::optional<std::filesystem::path> loadExchangeFolderPath(const PreferencesStore& store) {
    const std::optional<std::string> stored = store.getString(settings_keys::kExchangeFolderPath);
    if (!stored) {
        return std::nullopt;
    }
    const std::string_view path = trimBlanks(*stored);
    if (path.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(std::string(path));
}

// An empty path is not refused: it is stored as an empty text, which then loads as no folder.
bool saveExchangeFolderPath(PreferencesStore& store, const std::filesystem::path& path) {
    return store.setString(settings_keys::kExchangeFolderPath, path.string());
}

bool clearExchangeFolderPath(PreferencesStore& store) {
    return store.remove(settings_keys::kExchangeFolderPath);
}

}  // namespace korvalt
