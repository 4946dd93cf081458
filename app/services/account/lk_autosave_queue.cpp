#include "app/services/account/lk_autosave_queue.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>

#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/iso8601.h"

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
// folder: no separators, no drive, no parent steps, and never one of the index files.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name.find_first_of(std::string_view("/\\:\0", 4)) == name.npos &&
           name.find("..") == name.npos && name != "." && name != LkAutosaveQueue::kIndexFileName &&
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

// The items of an index that could not be read, recovered from the package files themselves,
// oldest first.
Json rebuildFromPackageFiles(const fs::path& folder) {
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
    Json index = Json::array();
    for (const auto& item : found) {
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
            out.push_back(c);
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
    : folders_(folders), clock_(clock), random_(random) {}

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
    if (!fs::exists(path, ec) && !ec) {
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
                                             const std::optional<std::string>& title) {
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

    const fs::path packagePath = folder / item.filename;
    writeFileAtomically(packagePath, bytes);
    index.push_back(item.toJson());
    try {
        saveIndex(folder, index);
    } catch (...) {
        std::error_code ec;
        fs::remove(packagePath, ec);
        throw;
    }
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
    if (!isPlainFileName(item.filename)) {
        return std::nullopt;
    }
    try {
        return readFileBytes(queueFolder(true) / item.filename);
    } catch (const std::exception&) {
        return std::nullopt;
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
    // The index first: a crash before the files go leaves a stray file, not a dangling item.
    saveIndex(folder, kept);
    for (const auto& name : doomed) {
        std::error_code ec;
        fs::remove(folder / name, ec);
    }
}

std::size_t LkAutosaveQueue::pendingCount() const {
    return list().size();
}

}  // namespace korvalt
