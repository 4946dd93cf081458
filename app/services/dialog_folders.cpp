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

}  // namespace

DialogPlace dialogPlace(const PreferencesStore& store, const Folders& folders, DialogKind kind,
                        const std::optional<fs::path>& asked) {
    const DialogKeys keys = keysOf(kind);
    DialogPlace place;
    const auto stored = store.getStringList(keys.history);
    for (const std::string& text : stored.value_or(std::vector<std::string>{})) {
        const fs::path folder(text);
        if (isFolder(folder) &&
            std::find(place.history.begin(), place.history.end(), folder) == place.history.end()) {
            place.history.push_back(folder);
        }
    }
    if (asked && isFolder(*asked)) {
        place.folder = *asked;
        return place;
    }
    if (const auto remembered = store.getString(keys.folder); remembered && isFolder(*remembered)) {
        place.folder = *remembered;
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

bool rememberDialogPlace(PreferencesStore& store, DialogKind kind,
                         const std::optional<fs::path>& chosen,
                         const std::vector<fs::path>& history) {
    const DialogKeys keys = keysOf(kind);
    std::vector<fs::path> kept;
    const auto keep = [&kept](const fs::path& folder) {
        if (folder.empty()) {
            return;
        }
        const fs::path normal = tidy(folder);
        std::erase(kept, normal);
        kept.push_back(normal);
    };
    for (const fs::path& folder : history) {
        keep(folder);
    }
    if (chosen) {
        keep(*chosen);
    }
    if (kept.size() > kDialogHistoryLength) {
        kept.erase(kept.begin(), kept.end() - std::ptrdiff_t(kDialogHistoryLength));
    }
    bool stored = true;
    if (chosen && !chosen->empty()) {
        const std::string folder = tidy(*chosen).string();
        if (store.getString(keys.folder) != folder) {
            stored = store.setString(keys.folder, folder) && stored;
        }
    }
    const std::vector<std::string> historyTexts = texts(kept);
    if (store.getStringList(keys.history) != historyTexts) {
        stored = store.setStringList(keys.history, historyTexts) && stored;
    }
    return stored;
}

}  // namespace korvalt
