#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/seams/clock.h"
#include "base/seams/folders.h"
#include "base/seams/random_source.h"
#include "base/time.h"

namespace korvalt {

// One package waiting in the upload queue.
struct LkAutosaveQueueItem {
    std::string id;
    // The package file's name inside the queue folder.
    std::string filename;
    Instant createdAtUtc{};
    std::optional<std::string> title;
    std::optional<std::string> sessionLogId;
    std::optional<std::string> osId;
    std::optional<std::string> scenarioId;

    // None unless "id", "filename" and a readable "createdAtUtc" are there as texts; optional
    // keys of another type read as absent.
    static std::optional<LkAutosaveQueueItem> fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const LkAutosaveQueueItem&) const = default;
};

// The packages that could not be uploaded, kept in "korvalt/lk_autosave_queue" under the
// documents folder: one file per package and "index.json", the array of items in queue order.
//
// Every change of the index is one read-change-write under a lock, with nothing awaited inside,
// so services over the same folder never drop each other's items. Queued packages are never
// given up on: an index that cannot be read is moved aside and rebuilt from the package files,
// and entries this program cannot read are carried over on every rewrite.
class LkAutosaveQueue {
  public:
    static constexpr std::string_view kFolder = "korvalt/lk_autosave_queue";
    static constexpr std::string_view kIndexFileName = "index.json";
    static constexpr std::string_view kDamagedIndexFileName = "index.json.bad";
    static constexpr std::string_view kOsId = "windows";

    LkAutosaveQueue(const Folders& folders, const Clock& clock, RandomSource& random);

    // The folder, created with its parents when missing. Throws IoError.
    std::filesystem::path folder() const;
    // Where the folder is, without touching the disk.
    std::filesystem::path location() const { return queueFolder(false); }

    // Writes the package file first and the index second, so a crash in between leaves at most
    // a stray file, never an entry without its package. Throws IoError (or FormatError when the
    // package bytes cannot be kept); the queue is then as it was.
    LkAutosaveQueueItem enqueue(std::string_view bytes,
                                const std::optional<std::string>& scenarioId,
                                const std::optional<std::string>& sessionLogId,
                                std::string_view fileName, const std::optional<std::string>& title);

    // The readable items in index order. Never throws: a queue that cannot be read is empty.
    std::vector<LkAutosaveQueueItem> list() const;
    // The package bytes; none when the file is missing or its name is not a plain file name
    // inside the queue folder.
    std::optional<std::string> readBytes(const LkAutosaveQueueItem& item) const;
    // Drops every item with this id and deletes its package file. Throws IoError.
    void remove(std::string_view id);
    std::size_t pendingCount() const;

  private:
    std::filesystem::path queueFolder(bool create) const;
    // The index as stored, every element kept; an unreadable one is moved aside and replaced
    // by one rebuilt from the package files (written back when `persist`).
    Json loadIndex(const std::filesystem::path& folder, bool persist) const;
    void saveIndex(const std::filesystem::path& folder, const Json& index) const;

    const Folders& folders_;
    const Clock& clock_;
    RandomSource& random_;
};

// The package's name as the queue keeps it: every run of characters other than ASCII letters,
// digits, "_", "." and "-" becomes one "_".
std::string sanitizeQueuedFileName(std::string_view fileName);

}  // namespace korvalt
