#include "app/services/account/lk_autosave_queue.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "base/atomic_file_set.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "base/pending_files.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

// Every queue in the process shares one lock: the hub, the settings sheet and the session-log
// sheet each make their own queue object over the same folder.
std::mutex& indexLock() {
    static std::mutex lock;
    return lock;
}

void putIfPresent(Json& json, std::string_view key, const std::optional<std::string>& value) {
    if (value) {
        json[std::string(key)] = *value;
    }
}

std::optional<std::string> textOrNone(const Json& json, std::string_view key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// A name read back from the index is only ever used as a file directly inside the queue
// folder: one path component (no separators, no drive, not "." or ".."), and never one of the
// index files. Dots inside a name are harmless once it is one component, and earlier versions
// stored names such as "<id>_S01..x.kvt", whose packages must still go out.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name.find_first_of(std::string_view("/\\:\0", 4)) == name.npos &&
           name != "." && name != ".." && name != LkAutosaveQueue::kIndexFileName &&
           name != LkAutosaveQueue::kDamagedIndexFileName;
}

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// "<uuid>_...": the names this queue gives its package files.
bool looksLikeQueuedPackage(std::string_view name) {
    if (name.size() < 38 || name[36] != '_') {
        return false;
    }
    for (std::size_t i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? name[i] != '-' : !isHex(name[i])) {
            return false;
        }
    }
    return true;
}

Instant modificationTime(const fs::path& path) {
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    if (ec) {
        return Instant{};
    }
    return std::chrono::time_point_cast<Duration>(std::chrono::file_clock::to_sys(written));
}

// The package files of the folder as items, oldest first: for an index that could not be read,
// and for files that no index entry names.
std::vector<LkAutosaveQueueItem> packageFilesIn(const fs::path& folder) {
    std::vector<LkAutosaveQueueItem> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        if (!looksLikeQueuedPackage(name) || !isPlainFileName(name)) {
            continue;
        }
        LkAutosaveQueueItem item;
        item.id = name.substr(0, 36);
        item.filename = name;
        item.createdAtUtc = modificationTime(it->path());
        item.osId = std::string(LkAutosaveQueue::kOsId);
        found.push_back(std::move(item));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(a.createdAtUtc, a.filename) < std::tie(b.createdAtUtc, b.filename);
    });
    return found;
}

// The journal of the switch that brings `packageName` in with the index that names it: one per
// package, so that the switch a dead writer left is found by its name and settled with its own
// files.
constexpr std::string_view kSwitchSuffix = ".switch";

fs::path switchJournal(const fs::path& folder, std::string_view packageName) {
    return folder / ("." + std::string(packageName) + std::string(kSwitchSuffix));
}

// The package a switch's journal or staged file (".<package>.switch", ".<package>.next") is of;
// none for any other name.
std::optional<std::string> switchedPackageOf(std::string_view name) {
    for (const std::string_view suffix : {kSwitchSuffix, std::string_view(".next")}) {
        if (name.size() > suffix.size() + 1 && name.front() == '.' && name.ends_with(suffix)) {
            const std::string_view package = name.substr(1, name.size() - 1 - suffix.size());
            if (looksLikeQueuedPackage(package) && isPlainFileName(package)) {
                return std::string(package);
            }
        }
    }
    return std::nullopt;
}

Json rebuildFromPackageFiles(const fs::path& folder) {
    Json index = Json::array();
    for (const auto& item : packageFilesIn(folder)) {
        index.push_back(item.toJson());
    }
    return index;
}

}  // namespace

std::string sanitizeQueuedFileName(std::string_view fileName) {
    std::string out;
    out.reserve(fileName.size());
    bool inRun = false;
    for (const char c : fileName) {
        const auto b = static_cast<unsigned char>(c);
        const bool keep = b < 0x80 && (std::isalnum(b) != 0 || c == '_' || c == '.' || c == '-');
        if (keep) {
            if (c != '.' || out.empty() || out.back() != '.') {
                out.push_back(c);
            }
            inRun = false;
        } else if (!inRun) {
            out.push_back('_');
            inRun = true;
        }
    }
    return out;
}

std::optional<LkAutosaveQueueItem> LkAutosaveQueueItem::fromJson(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto id = textOrNone(json, "id");
    const auto filename = textOrNone(json, "filename");
    const auto created = textOrNone(json, "createdAtUtc");
    if (!id || !filename || !created) {
        return std::nullopt;
    }
    const auto instant = tryParseIsoInstantAssumeUtc(*created);
    if (!instant) {
        return std::nullopt;
    }
    LkAutosaveQueueItem item;
    item.id = *id;
    item.filename = *filename;
    item.createdAtUtc = *instant;
    item.title = textOrNone(json, "title");
    item.sessionLogId = textOrNone(json, "sessionLogId");
    item.osId = textOrNone(json, "osId");
    item.scenarioId = textOrNone(json, "scenarioId");
    return item;
}

Json LkAutosaveQueueItem::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["filename"] = filename;
    json["createdAtUtc"] = formatIsoUtc(createdAtUtc);
    putIfPresent(json, "title", title);
    putIfPresent(json, "sessionLogId", sessionLogId);
    putIfPresent(json, "osId", osId);
    putIfPresent(json, "scenarioId", scenarioId);
    return json;
}

LkAutosaveQueue::LkAutosaveQueue(const Folders& folders, const Clock& clock, RandomSource& random)
    : folders_(folders), clock_(clock), random_(random) {
    tidyFolder();
}

void LkAutosaveQueue::tidyFolder() const noexcept {
    try {
        const fs::path folder = queueFolder(false);
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            return;
        }
        removeStaleTemporaryFiles(folder);
        const std::lock_guard lock(indexLock());
        settleSwitches(folder);
        Json index = loadIndex(folder, true);
        std::set<std::string, std::less<>> namedFiles;
        std::set<std::string, std::less<>> knownIds;
        for (const auto& element : index) {
            if (const auto name = textOrNone(element, "filename")) {
                namedFiles.insert(*name);
            }
            if (const auto id = textOrNone(element, "id")) {
                knownIds.insert(*id);
            }
        }
        bool adopted = false;
        for (const auto& item : packageFilesIn(folder)) {
            // A file whose id an entry already has is left alone: removing that entry would
            // delete the other file's namesake without ever reading this one.
            if (namedFiles.contains(item.filename) || knownIds.contains(item.id)) {
                continue;
            }
            index.push_back(item.toJson());
            adopted = true;
        }
        if (adopted) {
            saveIndex(folder, index);
        }
    } catch (const std::exception&) {
        // Tidying is a courtesy: a folder that cannot be read or written now is tried again
        // by the next queue, and every operation reports its own errors.
    }
}

void LkAutosaveQueue::settleSwitches(const fs::path& folder) {
    std::set<std::string> packages;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (auto package = switchedPackageOf(it->path().filename().string())) {
            packages.insert(std::move(*package));
        }
    }
    for (const std::string& package : packages) {
        settleFileSet(switchJournal(folder, package),
                      {folder / package, folder / LkAutosaveQueue::kIndexFileName});
    }
}

fs::path LkAutosaveQueue::queueFolder(bool create) const {
    const fs::path folder = folders_.documents() / fs::path(kFolder);
    if (create) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder)) {
            throw IoError("Cannot create the upload queue folder " + folder.string() +
                          (ec ? ": " + ec.message() : std::string()));
        }
    }
    return folder;
}

fs::path LkAutosaveQueue::folder() const {
    return queueFolder(true);
}

Json LkAutosaveQueue::loadIndex(const fs::path& folder, bool persist) const {
    const fs::path path = folder / kIndexFileName;
    std::error_code ec;
    if (!fileExists(path)) {
        return Json::array();
    }
    const std::optional<std::string> bytes = readFileBytes(path);
    if (bytes) {
        try {
            Json index = parseJson(*bytes);
            if (index.is_array()) {
                return index;
            }
        } catch (const std::exception&) {
            // Damaged: recovered below.
        }
    }
    Json rebuilt = rebuildFromPackageFiles(folder);
    if (persist) {
        // The damaged index is kept for whoever wants to look at it; the rebuilt one replaces
        // it in one rename, so there is never a moment without an index.
        const fs::path aside = folder / kDamagedIndexFileName;
        if (bytes) {
            writeFileAtomically(aside, *bytes);
        } else {
            fs::rename(path, aside, ec);
            if (ec) {
                throw IoError("Cannot move the damaged upload queue index aside: " + ec.message());
            }
        }
        saveIndex(folder, rebuilt);
    }
    return rebuilt;
}

void LkAutosaveQueue::saveIndex(const fs::path& folder, const Json& index) const {
    writeFileAtomically(folder / kIndexFileName, dumpJson(index));
}

LkAutosaveQueueItem LkAutosaveQueue::enqueue(std::string_view bytes,
                                             const std::optional<std::string>& scenarioId,
                                             const std::optional<std::string>& sessionLogId,
                                             std::string_view fileName,
                                             const std::optional<std::string>& title,
                                             WriteDone done) {
    const std::lock_guard lock(indexLock());
    const fs::path folder = queueFolder(true);
    Json index = loadIndex(folder, true);

    LkAutosaveQueueItem item;
    item.id = random_.uuidV4();
    item.filename = item.id + "_" + sanitizeQueuedFileName(fileName);
    item.createdAtUtc = clock_.nowUtc();
    item.title = title;
    item.sessionLogId = sessionLogId;
    item.osId = std::string(kOsId);
    item.scenarioId = scenarioId;

    // An entry of the same id, should there be one, gives way to this one, with everything known
    // about the package.
    const auto sameId = [&](const Json& element) { return textOrNone(element, "id") == item.id; };
    index.erase(std::remove_if(index.begin(), index.end(), sameId), index.end());
    index.push_back(item.toJson());
    // The package and the index that names it switch in together, or neither does: nothing is
    // awaited here, the flush line switches them on the window's thread.
    const fs::path packagePath = folder / item.filename;
    const fs::path indexPath = folder / kIndexFileName;
    AtomicFileSet set(switchJournal(folder, item.filename), {packagePath, indexPath});
    set.stageBytes(packagePath, bytes);
    set.stageBytes(indexPath, dumpJson(index));
    set.commit(std::move(done));
    // What a reader of the index will see (the time as written, to the microsecond).
    return LkAutosaveQueueItem::fromJson(index.back()).value_or(item);
}

std::vector<LkAutosaveQueueItem> LkAutosaveQueue::list() const {
    const std::lock_guard lock(indexLock());
    Json index;
    try {
        const fs::path folder = queueFolder(true);
        try {
            index = loadIndex(folder, true);
        } catch (const std::exception&) {
            index = loadIndex(folder, false);
        }
    } catch (const std::exception&) {
        return {};
    }
    std::vector<LkAutosaveQueueItem> items;
    for (const auto& element : index) {
        if (auto item = LkAutosaveQueueItem::fromJson(element)) {
            items.push_back(std::move(*item));
        }
    }
    return items;
}

std::optional<std::string> LkAutosaveQueue::readBytes(const LkAutosaveQueueItem& item) const {
    return readPackage(item).bytes;
}

LkAutosavePackage LkAutosaveQueue::readPackage(const LkAutosaveQueueItem& item) const {
    using Status = LkAutosavePackageStatus;
    if (!isPlainFileName(item.filename)) {
        return {Status::refused, std::nullopt};
    }
    try {
        const fs::path path = queueFolder(true) / item.filename;
        if (!fileExists(path)) {
            return {Status::missing, std::nullopt};
        }
        if (!regularFileSize(path)) {
            return {Status::unreadable, std::nullopt};
        }
        auto bytes = readFileBytes(path);
        if (!bytes) {
            return {Status::unreadable, std::nullopt};
        }
        return {Status::read, std::move(bytes)};
    } catch (const std::exception&) {
        return {Status::unreadable, std::nullopt};
    }
}

void LkAutosaveQueue::remove(std::string_view id) {
    const std::lock_guard lock(indexLock());
    const fs::path folder = queueFolder(true);
    const Json index = loadIndex(folder, true);
    Json kept = Json::array();
    std::vector<std::string> doomed;
    for (const auto& element : index) {
        const auto item = LkAutosaveQueueItem::fromJson(element);
        if (item && item->id == id) {
            if (isPlainFileName(item->filename)) {
                doomed.push_back(item->filename);
            }
        } else {
            kept.push_back(element);
        }
    }
    if (kept.size() == index.size()) {
        return;
    }
    // The files first: a stray file would be taken back into the queue and sent again.
    for (const auto& name : doomed) {
        removeFileInTurn(folder / name);
    }
    saveIndex(folder, kept);
}

std::size_t LkAutosaveQueue::pendingCount() const {
    return list().size();
}

}  // namespace korvalt
