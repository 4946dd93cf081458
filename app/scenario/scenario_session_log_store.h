#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/scenario_session_log.h"
#include "base/local_zone.h"
#include "base/seams/folders.h"

namespace korvalt {

// The two files of the scenario session logs, in "korvalt/scenario_logs" under the documents
// folder: "active.json", the run in progress, and "sessions.jsonl", the archive of finished
// runs, one compact log per line, oldest first, never pruned.
//
// The program holds one store, shared by the session logger and the upload queue: every
// operation on a file runs under that file's lock, so an append to the archive never falls
// between a patch's read and its write. Files are replaced whole through the atomic writer,
// so a crash leaves the old content or the new, never a torn file.
class ScenarioSessionLogStore {
  public:
    static constexpr std::string_view kActiveFileName = "active.json";
    static constexpr std::string_view kArchiveFileName = "sessions.jsonl";
    static constexpr std::size_t kRecentLimit = 40;

    // Called with the target once a file's new bytes are written and before they become the
    // file (before the rename of a replace, before the sync of an append). A throw abandons
    // the change and leaves the file as it was. Lets tests cut a write short.
    using BeforeCommit = std::function<void(const std::filesystem::path& target)>;

    // Removes the temporary files that writers which died mid-write left in the folder. Does
    // not create the folder; never throws.
    explicit ScenarioSessionLogStore(const Folders& folders, BeforeCommit beforeCommit = {},
                                     const LocalZone& zone = systemLocalZone());

    ScenarioSessionLogStore(const ScenarioSessionLogStore&) = delete;
    ScenarioSessionLogStore& operator=(const ScenarioSessionLogStore&) = delete;

    // The folder, created with its parents when missing. Throws IoError naming it.
    std::filesystem::path folder() const;
    std::filesystem::path activePath() const;
    std::filesystem::path archivePath() const;

    // Replaces "active.json" with the log, indented by two spaces. Throws IoError.
    void saveActive(const ScenarioSessionLog& log);
    // None when the file is missing, unreadable, not a JSON object or not a readable log.
    std::optional<ScenarioSessionLog> loadActive() const;
    // Deletes "active.json" when it exists. Throws IoError.
    void clearActive();

    // Adds the log as one line at the end of the archive, created when missing. Throws
    // IoError; the archive is then as it was.
    void appendCompleted(const ScenarioSessionLog& log);
    // The newest logs, newest first, at most kRecentLimit, read from the archive's end; blank
    // and unreadable lines are skipped. Empty when there is no archive or it cannot be read.
    std::vector<ScenarioSessionLog> loadRecent() const;
    // True when a line of the archive is a JSON object whose "id" is `logId`.
    bool archiveHolds(std::string_view logId) const;
    // Marks every archived log with this id: "lkPackageId" set when a package id is given (in
    // its place when present, else as the last key) and "lkPending" set to `pending`; other
    // keys stay as they were. Blank lines are dropped; lines that are not JSON objects are
    // kept byte for byte. Nothing happens without an archive. Throws IoError; the archive is
    // then as it was.
    void patchLkMeta(std::string_view logId, const std::optional<std::string>& packageId,
                     bool pending);

  private:
    void replaceFile(const std::filesystem::path& target, std::string_view bytes);

    const Folders& folders_;
    BeforeCommit beforeCommit_;
    const LocalZone& zone_;
    mutable std::mutex activeLock_;
    mutable std::mutex archiveLock_;
};

}  // namespace korvalt
