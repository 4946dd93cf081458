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
#include "base/json.h"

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
        ::fsync(fd);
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

// The settling itself, with the folder's lock held.
bool settleLocked(const fs::path& journal, const std::vector<fs::path>& members) {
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
                    fs::rename(staged, target, ec);
                    finished = finished && !ec;
                    touched.insert(parentFolderOf(target));
                }
                reachAtomicWriteStep(AtomicWriteStep::renamed, target);
            }
            for (const fs::path& target : found->remove) {
                if (!memberOf(target, members)) {
                    continue;
                }
                fs::remove(target, ec);
                finished = finished && !ec;
                touched.insert(parentFolderOf(target));
                reachAtomicWriteStep(AtomicWriteStep::renamed, target);
            }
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
        const bool changed = settleLocked(journal, members);
        ::close(lock);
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
    folderLock_ = lockFolder(folder, true);
    if (folderLock_ < 0) {
        throw IoError("Cannot open " + folder.string() + ": " + std::strerror(errno));
    }
    settleLocked(journal_, members_);
}

AtomicFileSet::~AtomicFileSet() {
    if (!committed_) {
        // Writers not yet committed remove their temporary files; committed ones left a file
        // under the staged name, which goes too.
        std::error_code ec;
        for (auto& [target, writer] : staged_) {
            writer.reset();
            fs::remove(stagedFilePath(target), ec);
        }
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
    const auto it = staged_.find(target);
    if (it == staged_.end() || !it->second) {
        return std::nullopt;
    }
    const AtomicFileWriter& writer = *it->second;
    return readFileBytes(writer.committed() ? stagedFilePath(target) : writer.temporaryPath());
}

void AtomicFileSet::commit() {
    if (committed_) {
        throw IoError("The set was switched already: " + journal_.string());
    }
    SetJournal journal;
    for (auto& [target, writer] : staged_) {
        writer->commit();
        journal.replace.push_back(target);
    }
    journal.remove = removed_;
    // The switch: once the journal is in place, the new set is the saved one.
    writeFileAtomically(journal_, journalText(journal));
    committed_ = true;
    staged_.clear();
    settleLocked(journal_, members_);
}

}  // namespace korvalt
