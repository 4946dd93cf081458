#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/flush_line.h"
#include "base/json.h"
#include "base/seams/clock.h"
#include "base/seams/folders.h"
#include "base/seams/random_source.h"
#include "base/time.h"

namespace korvalt {

// What became of reading a queued package's file.
enum class LkAutosavePackageStatus {
    read,
    // No file of that name: it was removed, so the item has nothing left to send.
    missing,
    // A name the queue will not open: it would reach outside the queue folder or is one of the
    // index files. Such an item came from a damaged or foreign index.
    refused,
    // The file is there but cannot be read (not a plain file, no permission, an I/O error).
    unreadable,
};

struct LkAutosavePackage {
    LkAutosavePackageStatus status = LkAutosavePackageStatus::missing;
    std::optional<std::string> bytes;  // only when read
};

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
// so services over the same folder never drop each other's items. A package comes in with the
// index that names it as one switch (AtomicFileSet, its journal ".<package file>.switch"), so
// the index never names a package the disk refused, and a refused package leaves no file.
// Queued packages are never given up on: an index that cannot be read is moved aside and
// rebuilt from the package files, entries this program cannot read are carried over on every
// rewrite, and a package file that no entry names (left by an older version, or put there by
// hand) is taken back into the queue when a queue is made.
class LkAutosaveQueue {
  public:
    static constexpr std::string_view kFolder = "korvalt/lk_autosave_queue";
    static constexpr std::string_view kIndexFileName = "index.json";
    static constexpr std::string_view kDamagedIndexFileName = "index.json.bad";
    static constexpr std::string_view kOsId = "windows";

    // Tidies the folder when it exists: removes the temporary files of writers that died
    // mid-write, finishes the switch of a package that a dead writer left half done (or removes
    // what it staged before its switch), and appends to the index, oldest first, every package
    // file ("<uuid>_...") that no entry names, as an item with that id made at the file's time.
    // Never throws, never creates the folder, never deletes a package.
    LkAutosaveQueue(const Folders& folders, const Clock& clock, RandomSource& random);

    // The folder, created with its parents when missing. Throws IoError.
    std::filesystem::path folder() const;
    // Where the folder is, without touching the disk.
    std::filesystem::path location() const { return queueFolder(false); }

    // Writes the package file and the index that names it as one switch: a crash or a refusal
    // at any point leaves both as they were, or both new. Throws IoError (or FormatError when
    // the package bytes cannot be kept); the queue is then as it was. `done` hears the outcome
    // as AtomicFileSet::commit tells it: on a thread that keeps flushes off, by the flush line
    // once the disk has both files or has refused them (the queue is then as it was; this
    // process reads it so from then on); elsewhere a success before this returns. Without one,
    // a refusal on the line is reported (reportFlushLineFailure).
    LkAutosaveQueueItem enqueue(std::string_view bytes,
                                const std::optional<std::string>& scenarioId,
                                const std::optional<std::string>& sessionLogId,
                                std::string_view fileName, const std::optional<std::string>& title,
                                WriteDone done = {});

    // The readable items in index order. Never throws: a queue that cannot be read is empty.
    std::vector<LkAutosaveQueueItem> list() const;
    // The package bytes; none when the file is missing or its name is not a plain file name
    // inside the queue folder.
    std::optional<std::string> readBytes(const LkAutosaveQueueItem& item) const;
    // As readBytes, telling a missing file from one the queue will not or cannot read.
    LkAutosavePackage readPackage(const LkAutosaveQueueItem& item) const;
    // Deletes the package file of every item with this id, then drops the items from the
    // index: a crash in between leaves an item without its file, which the next flush drops,
    // never a stray file that would be taken back and sent twice. Throws IoError.
    void remove(std::string_view id);
    std::size_t pendingCount() const;

  private:
    std::filesystem::path queueFolder(bool create) const;
    // The index as stored, every element kept; an unreadable one is moved aside and replaced
    // by one rebuilt from the package files (written back when `persist`).
    Json loadIndex(const std::filesystem::path& folder, bool persist) const;
    void saveIndex(const std::filesystem::path& folder, const Json& index) const;
    void tidyFolder() const noexcept;
    // Settles every package switch a dead writer left in the folder.
    static void settleSwitches(const std::filesystem::path& folder);

    const Folders& folders_;
    const Clock& clock_;
    RandomSource& random_;
};

// The package's name as the queue keeps it: every run of characters other than ASCII letters,
// digits, "_", "." and "-" becomes one "_", and every run of dots one ".", so that a stored
// name never holds ".." (scenario ids in file names can come from imported packages).
std::string sanitizeQueuedFileName(std::string_view fileName);

}  // namespace korvalt
