#include "app/services/local_folders.h"

#include <exception>
#include <system_error>

#include "app/services/exchange_folder_prefs.h"
#include "base/iso8601.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// True when the folder exists afterwards; errors count as failure.
bool ensureDirectory(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return isDirectory(path);
}

}  // namespace

fs::path localMapDirectory(const Folders& folders) {
    const fs::path dir = folders.documents() / "korvalt" / "local_map";
    ensureDirectory(dir);
    return dir;
}

fs::path resolveDownloadsDirectory(const Folders& folders) {
    try {
        if (const auto downloads = folders.downloads(); downloads && !downloads->empty()) {
            if (ensureDirectory(*downloads)) {
                return *downloads;
            }
        }
    } catch (const std::exception&) {
        // A platform that cannot answer has no downloads folder for us.
    }
    const fs::path documents = folders.documents();
    ensureDirectory(documents);
    return documents;
}

std::string kvtExportFileName(const Clock& clock) {
    std::string text = formatIsoUtc(clock.nowUtc());
    // Cut before the fraction of seconds (or the zone letter).
    const auto cut = text.find_first_of(".Z", 19);
    if (cut != std::string::npos) {
        text.resize(cut);
    }
    for (char& c : text) {
        if (c == ':') {
            c = '-';
        }
    }
    return "korvalt_" + text + ".kvt";
}

fs::path resolveExchangeDirectory(const PreferencesStore& store, const Folders& folders) {
    try {
        if (const auto stored = loadExchangeFolderPath(store)) {
            if (isDirectory(*stored) || ensureDirectory(*stored)) {
                return *stored;
            }
        }
    } catch (const std::exception&) {
        // A broken stored folder only loses its turn to the downloads folder.
    }
    return resolveDownloadsDirectory(folders);
}

std::optional<fs::path> resolveImportInitialDirectory(const PreferencesStore& store,
                                                      const Folders& folders) {
    try {
        const fs::path work = folders.workingFolder();
        for (const fs::path& candidate : {work / "kvt_exports", work / ".." / ".." / "kvt_exports",
                                          work / ".." / "kvt_exports"}) {
            const fs::path normal = candidate.lexically_normal();
            if (isDirectory(normal)) {
                return normal;
            }
        }
        const fs::path exchange = resolveExchangeDirectory(store, folders);
        if (isDirectory(exchange)) {
            return exchange;
        }
    } catch (const std::exception&) {
        // No start folder: the dialogs choose one (where the last of the kind was answered).
    }
    return std::nullopt;
}

}  // namespace korvalt
