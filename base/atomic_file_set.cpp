#include "base/atomic_file_set.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/flush_line.h"
#include "base/json.h"
#include "base/pending_files.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

fs::path parentFolderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Flushes a folder's entries, so that a rename or removal in it survives a power cut.
void flushFolderEntries(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        flushToDisk(fd);
        ::close(fd);
    }
}

// The folder's descriptor with an exclusive lock on the folder itself; -1 when it cannot be
// opened, or when, without waiting, someone else holds it. A file system without flock support
// (some network ones) gives the descriptor unlocked: there the set works as it would alone.
int lockFolder(const fs::path& folder, bool wait) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    while (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno == EWOULDBLOCK) {
            ::close(fd);
            return -1;
        }
        break;
    }
    return fd;
}

std::string pathKey(const fs::path& path) {
    return path.lexically_normal().string();
}

bool memberOf(const fs::path& path, const std::vector<fs::path>& members) {
    const std::string key = pathKey(path);
    return std::any_of(members.begin(), members.end(),
                       [&](const fs::path& m) { return pathKey(m) == key; });
}

struct SetJournal {
    std::vector<fs::path> replace;
    std::vector<fs::path> remove;
};

std::string journalText(const SetJournal& journal) {
    Json json = Json::object();
    json["replace"] = Json::array();
    for (const fs::path& p : journal.replace) {
        json["replace"].push_back(p.string());
    }
    json["remove"] = Json::array();
    for (const fs::path& p : journal.remove) {
        json["remove"].push_back(p.string());
    }
    return dumpJson(json);
}

// None when the journal is unreadable: it is written whole or not at all, so that only happens
// to a file damaged from outside, and nothing it says can be trusted.
std::optional<SetJournal> readJournal(const fs::path& file) {
    const auto bytes = readFileBytes(file);
    if (!bytes) {
        return std::nullopt;
    }
    const auto json = tryParseJson(*bytes);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    SetJournal out;
    for (const auto& [key, list] : {std::pair{"replace", &out.replace}, {"remove", &out.remove}}) {
        const auto it = json->find(key);
        if (it == json->end() || !it->is_array()) {
            return std::nullopt;
        }
        for (const Json& item : *it) {
            if (!item.is_string()) {
                return std::nullopt;
            }
            list->push_back(fs::path(item.get<std::string>()));
        }
    }
    return out;
}

// The settling itself, with the folder's lock held. Without `flush` (on the window's thread) the
// moves are made but not flushed, and the journal stays: the switch still counts as under way,
// and a settling with flushes (the flush line's) finishes it.
bool settleLocked(const fs::path& journal, const std::vector<fs::path>& members,
                  bool flush = true) {
    bool changed = false;
    std::error_code ec;
    if (fs::exists(journal, ec)) {
        std::set<fs::path> touched;
        // A move or removal that fails keeps the journal, so the next settling finishes it.
        bool finished = true;
        if (const auto found = readJournal(journal)) {
            for (const fs::path& target : found->replace) {
                if (!memberOf(target, members)) {
                    continue;
                }
                // A staged file already gone was moved before the kill.
                const fs::path staged = stagedFilePath(target);
                if (fs::exists(staged, ec)) {
                    finished = renameNotingPending(staged, target) == 0 && finished;
                    touched.insert(parentFolderOf(target));
                }
                reachAtomicWriteStep(AtomicWriteStep::renamed, target);
            }
            for (const fs::path& target : found->remove) {
                if (!memberOf(target, members)) {
                    continue;
                }
                finished = removeNotingPending(target) == 0 && finished;
                touched.insert(parentFolderOf(target));
                reachAtomicWriteStep(AtomicWriteStep::renamed, target);
            }
        }
        if (!flush) {
            return true;
        }
        for (const fs::path& folder : touched) {
            flushFolderEntries(folder);
        }
        if (!finished) {
            return true;
        }
        fs::remove(journal, ec);
        flushFolderEntries(parentFolderOf(journal));
        changed = true;
    }
    // Whatever is still staged belongs to a set that never reached its switch.
    for (const fs::path& member : members) {
        const fs::path staged = stagedFilePath(member);
        if (fs::remove(staged, ec)) {
            changed = true;
        }
        if (removeStaleTemporaryFiles(parentFolderOf(member), {staged.filename().string()}) > 0) {
            changed = true;
        }
    }
    removeStaleTemporaryFiles(parentFolderOf(journal), {journal.filename().string()});
    return changed;
}

// Writes the staged files, the journal (the switch) and moves them into place, with the folder's
// lock held. Throws IoError; see AtomicFileSet::commit.
void commitLocked(const fs::path& journalFile, const std::vector<fs::path>& members,
                  std::map<fs::path, std::unique_ptr<AtomicFileWriter>>& staged,
                  const std::vector<fs::path>& removed) {
    SetJournal journal;
    for (auto& [target, writer] : staged) {
        writer->commit();
        journal.replace.push_back(target);
    }
    journal.remove = removed;
    // The switch: once the journal is in place, the new set is the saved one.
    writeFileAtomically(journalFile, journalText(journal));
    staged.clear();
    settleLocked(journalFile, members);
}

// Removes what a set staged and never switched: the temporary files of its writers, and the
// staged files of those that were committed.
void dropStaged(std::map<fs::path, std::unique_ptr<AtomicFileWriter>>& staged) {
    std::error_code ec;
    for (auto& [target, writer] : staged) {
        const bool committed = writer && writer->committed();
        writer.reset();
        if (committed) {
            fs::remove(stagedFilePath(target), ec);
        }
    }
    staged.clear();
}

// What a set staged for `target`, read back from its temporary file or, once written, its staged
// file; none when nothing was staged for it or it cannot be read.
std::optional<std::string> readStaged(
    const std::map<fs::path, std::unique_ptr<AtomicFileWriter>>& staged, const fs::path& target) {
    const auto it = staged.find(target);
    if (it == staged.end() || !it->second) {
        return std::nullopt;
    }
    const AtomicFileWriter& writer = *it->second;
    return readFileBytes(writer.committed() ? stagedFilePath(target) : writer.temporaryPath());
}

}  // namespace

fs::path stagedFilePath(const fs::path& target) {
    return parentFolderOf(target) / ("." + target.filename().string() + ".next");
}

bool settleFileSet(const fs::path& journal, const std::vector<fs::path>& members) {
    try {
        const int lock = lockFolder(parentFolderOf(journal), false);
        if (lock < 0) {
            return false;
        }
        // The window's thread makes the moves, so that what it reads next is the settled set,
        // and leaves their flushes and the journal to the flush line, which settles once more.
        const bool here = !flushesKeptOffThisThread();
        const bool changed = settleLocked(journal, members, here);
        ::close(lock);
        if (!here && changed) {
            postToFlushLine([journal, members] { settleFileSet(journal, members); });
        }
        return changed;
    } catch (const std::exception&) {
        return false;
    }
}

AtomicFileSet::AtomicFileSet(fs::path journal, std::vector<fs::path> members)
    : journal_(std::move(journal)), members_(std::move(members)) {
    const fs::path folder = parentFolderOf(journal_);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // On the window's thread the set is only staged here: it is locked, settled and switched where
    // it is committed, by the flush line or by the thread that commits it.
    if (flushesKeptOffThisThread()) {
        return;
    }
    lockAndSettle();
}

void AtomicFileSet::lockAndSettle() {
    // The window's sets and writes of these files handed over before land first: a set switched
    // here before them would be switched back by them.
    if (!onFlushLine()) {
        waitUntilPublished(members_);
    }
    const fs::path folder = parentFolderOf(journal_);
    folderLock_ = lockFolder(folder, true);
    if (folderLock_ < 0) {
        const int err = errno;
        throw IoError("Cannot open " + folder.string() + ": " + std::strerror(err), err);
    }
    settleLocked(journal_, members_);
}

AtomicFileSet::~AtomicFileSet() {
    if (!committed_) {
        dropStaged(staged_);
    }
    staged_.clear();
    if (folderLock_ >= 0) {
        ::close(folderLock_);
    }
}

void AtomicFileSet::requireMember(const fs::path& target) const {
    if (!memberOf(target, members_)) {
        throw IoError("Not a file of this set: " + target.string());
    }
}

AtomicFileWriter& AtomicFileSet::stage(const fs::path& target) {
    requireMember(target);
    if (committed_) {
        throw IoError("Stage after the set was switched: " + target.string());
    }
    std::erase_if(removed_, [&](const fs::path& p) { return pathKey(p) == pathKey(target); });
    auto& slot = staged_[target];
    slot.reset();
    slot = std::make_unique<AtomicFileWriter>(stagedFilePath(target));
    return *slot;
}

void AtomicFileSet::stageBytes(const fs::path& target, std::string_view bytes) {
    stage(target).write(bytes);
}

void AtomicFileSet::remove(const fs::path& target) {
    requireMember(target);
    staged_.erase(target);
    removed_.push_back(target);
}

std::optional<std::string> AtomicFileSet::stagedBytes(const fs::path& target) const {
    return readStaged(staged_, target);
}

void AtomicFileSet::keepIfRefused(const fs::path& target) {
    requireMember(target);
    keep_ = target;
}

void AtomicFileSet::commit(WriteDone done) {
    if (committed_) {
        throw IoError("The set was switched already: " + journal_.string());
    }
    if (flushesKeptOffThisThread()) {
        handOver(std::move(done));
        return;
    }
    if (folderLock_ < 0) {
        lockAndSettle();
    }
    commitLocked(journal_, members_, staged_, removed_);
    committed_ = true;
    if (done) {
        done(std::nullopt);
    }
}

void AtomicFileSet::handOver(WriteDone done) {
    // Staged on another thread that locked the folder: the line takes the lock itself.
    if (folderLock_ >= 0) {
        ::close(std::exchange(folderLock_, -1));
    }
    // This process reads the members as switched from now on.
    std::vector<PendingTicket> tickets;
    std::vector<fs::path> files;
    for (auto& [target, writer] : staged_) {
        tickets.push_back(notePendingContent(target, writer->temporaryPath()));
        files.push_back(target);
        writer->releasePathLock();
    }
    for (const fs::path& target : removed_) {
        tickets.push_back(notePendingRemoval(target));
        files.push_back(target);
    }
    struct Switch {
        fs::path journal;
        std::vector<fs::path> members;
        std::map<fs::path, std::unique_ptr<AtomicFileWriter>> staged;
        std::vector<fs::path> removed;
        std::vector<PendingTicket> tickets;
        std::optional<fs::path> keep;
        std::shared_ptr<const std::string> kept;
        // Once its staged files went (switched, refused or given way) and this process reads the
        // members as they lie.
        void letGo() {
            dropStaged(staged);
            for (const PendingTicket t : std::exchange(tickets, {})) {
                endPending(t);
            }
        }
    };
    auto job = std::make_shared<Switch>(
        Switch{journal_, members_, std::move(staged_), removed_, std::move(tickets), keep_, {}});
    staged_.clear();
    committed_ = true;
    WriteDone told;
    if (done) {
        told = [job, done = std::move(done)](const std::optional<WriteFailure>& failure) {
            if (failure && job->kept && !failure->kept) {
                WriteFailure withKept = *failure;
                withKept.kept = job->kept;
                done(withKept);
                return;
            }
            done(failure);
        };
    }
    postWriteToFlushLine({
        .run =
            [job] {
                const fs::path folder = parentFolderOf(job->journal);
                const int lock = lockFolder(folder, true);
                try {
                    if (lock < 0) {
                        const int err = errno;
                        throw IoError("Cannot open " + folder.string() + ": " + std::strerror(err),
                                      err);
                    }
                    settleLocked(job->journal, job->members);
                    commitLocked(job->journal, job->members, job->staged, job->removed);
                } catch (...) {
                    if (job->keep) {
                        if (auto bytes = readStaged(job->staged, *job->keep)) {
                            job->kept = std::make_shared<const std::string>(std::move(*bytes));
                        }
                    }
                    job->letGo();
                    if (lock >= 0) {
                        ::close(lock);
                    }
                    throw;
                }
                ::close(lock);
                job->letGo();
            },
        .drop = [job] { job->letGo(); },
        .files = std::move(files),
        .done = std::move(told),
    });
}

}  // namespace korvalt
