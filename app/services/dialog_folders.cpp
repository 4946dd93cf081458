#include "app/services/dialog_folders.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>

#include "app/services/settings_keys.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

struct DialogKeys {
    std::string_view folder;
    std::string_view history;
};

DialogKeys keysOf(DialogKind kind) {
    namespace keys = settings_keys;
    switch (kind) {
        case DialogKind::openFile:
            return {keys::kFileDialogOpenFolder, keys::kFileDialogOpenHistory};
        case DialogKind::saveFile:
            return {keys::kFileDialogSaveFolder, keys::kFileDialogSaveHistory};
        case DialogKind::chooseFolder:
            return {keys::kFileDialogChooseFolder, keys::kFileDialogChooseHistory};
        case DialogKind::image:
            return {keys::kFileDialogImageFolder, keys::kFileDialogImageHistory};
        case DialogKind::photo:
            return {keys::kFileDialogPhotoFolder, keys::kFileDialogPhotoHistory};
    }
    return {keys::kFileDialogOpenFolder, keys::kFileDialogOpenHistory};
}

// A folder on disk; a path that is empty, relative (a hand-edited file) or not a folder is none.
bool isFolder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && path.is_absolute() && fs::is_directory(path, ec);
}

// The kind's own folders, the one to open first.
std::vector<fs::path> defaultsOf(const Folders& folders, DialogKind kind) {
    std::vector<fs::path> out;
    try {
        if (kind == DialogKind::image || kind == DialogKind::photo) {
            if (const auto pictures = folders.pictures()) {
                out.push_back(*pictures);
            }
        }
        if (kind != DialogKind::chooseFolder) {
            out.push_back(folders.documents());
        }
        out.push_back(folders.home());
    } catch (const std::exception&) {
        // A platform that cannot name a folder leaves it out.
    }
    return out;
}

// The same folder always spelled the same way: normalised, without a separator at the end.
fs::path tidy(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

std::vector<std::string> texts(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const fs::path& path : paths) {
        out.push_back(path.string());
    }
    return out;
}

// The kind's history as stored, each folder once in its tidy spelling, oldest first.
std::vector<fs::path> storedHistory(const PreferencesStore& store, std::string_view key) {
    std::vector<fs::path> out;
    for (const std::string& text : store.getStringList(key).value_or(std::vector<std::string>{})) {
        if (text.empty()) {
            continue;
        }
        const fs::path folder = tidy(fs::path(text));
        if (std::find(out.begin(), out.end(), folder) == out.end()) {
            out.push_back(folder);
        }
    }
    return out;
}

}  // namespace

DialogPlace dialogPlace(const PreferencesStore& store, const Folders& folders, DialogKind kind,
                        const std::optional<fs::path>& firstDefault) {
    const DialogKeys keys = keysOf(kind);
    DialogPlace place;
    for (const fs::path& folder : storedHistory(store, keys.history)) {
        if (isFolder(folder)) {
            place.history.push_back(folder);
        }
    }
    // Where the last dialog of the kind was answered comes first: the caller's folder only
    // opens a kind never answered yet (or whose folder has gone since).
    if (const auto remembered = store.getString(keys.folder); remembered && isFolder(*remembered)) {
        place.folder = *remembered;
        return place;
    }
    if (firstDefault && isFolder(*firstDefault)) {
        place.folder = *firstDefault;
        return place;
    }
    const std::vector<fs::path> defaults = defaultsOf(folders, kind);
    const auto existing = std::find_if(defaults.begin(), defaults.end(), isFolder);
    if (existing != defaults.end()) {
        place.folder = *existing;
    } else if (!defaults.empty()) {
        place.folder = defaults.back();
    }
    return place;
}

bool rememberDialogFolder(PreferencesStore& store, DialogKind kind, const fs::path& folder) {
    if (folder.empty()) {
        return true;
    }
    const DialogKeys keys = keysOf(kind);
    const fs::path chosen = tidy(folder);
    // The folder answered again goes to the end, the newest; the oldest go past the length.
    std::vector<fs::path> kept = storedHistory(store, keys.history);
    std::erase(kept, chosen);
    kept.push_back(chosen);
    if (kept.size() > kDialogHistoryLength) {
        kept.erase(kept.begin(), kept.end() - std::ptrdiff_t(kDialogHistoryLength));
    }
    bool stored = true;
    if (store.getString(keys.folder) != chosen.string()) {
        stored = store.setString(keys.folder, chosen.string()) && stored;
    }
    const std::vector<std::string> historyTexts = texts(kept);
    if (store.getStringList(keys.history) != historyTexts) {
        stored = store.setStringList(keys.history, historyTexts) && stored;
    }
    return stored;
}

}  // namespace korvalt
