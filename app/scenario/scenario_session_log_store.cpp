#include "app/scenario/scenario_session_log_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/flush_line.h"
#include "base/json.h"
#include "base/pending_files.h"
#include "base/reverse_line_reader.h"
#include "base/text.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

IoError ioError(const std::string& what, const fs::path& path, int err) {
    return IoError(what + " " + path.string() + ": " + std::strerror(err), err);
}

// The log of one archive line; none for a blank, non-JSON or unreadable line.
std::optional<ScenarioSessionLog> readArchiveLine(std::string_view line, const LocalZone& zone) {
    if (isBlank(line)) {
        return std::nullopt;
    }
    const auto json = tryParseJson(line);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    try {
        return ScenarioSessionLog::fromJson(*json, zone);
    } catch (const KorvaltError&) {
        return std::nullopt;
    }
}

bool hasId(const Json& json, std::string_view id) {
    if (!json.is_object()) {
        return false;
    }
    const auto it = json.find("id");
    return it != json.end() && it->is_string() && it->get_ref<const std::string&>() == id;
}

// Closes the descriptor on every path out of an append.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ioError("Cannot write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

ScenarioSessionLogStore::ScenarioSessionLogStore(const Folders& folders, BeforeCommit beforeCommit,
                                                 const LocalZone& zone)
    : folders_(folders), beforeCommit_(std::move(beforeCommit)), zone_(zone) {
    try {
        removeStaleTemporaryFiles(folders_.documents() / "korvalt" / "scenario_logs");
    } catch (const std::exception&) {
        // A platform that cannot name its documents folder has nothing there to tidy.
    }
}

fs::path ScenarioSessionLogStore::folder() const {
    const fs::path path = folders_.documents() / "korvalt" / "scenario_logs";
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        throw IoError("Cannot create the folder " + path.string() + ": " + ec.message());
    }
    return path;
}

fs::path ScenarioSessionLogStore::activePath() const {
    return folder() / kActiveFileName;
}

fs::path ScenarioSessionLogStore::archivePath() const {
    return folder() / kArchiveFileName;
}

void ScenarioSessionLogStore::replaceFile(const fs::path& target, std::string_view bytes) {
    AtomicFileWriter writer(target);
    writer.write(bytes);
    if (beforeCommit_) {
        beforeCommit_(target);
    }
    writer.commit();
}

void ScenarioSessionLogStore::saveActive(const ScenarioSessionLog& log) {
    const std::string text = dumpJson(log.toJson());
    const std::lock_guard lock(activeLock_);
    replaceFile(activePath(), text);
}

std::optional<ScenarioSessionLog> ScenarioSessionLogStore::loadActive() const {
    const std::lock_guard lock(activeLock_);
    std::optional<std::string> text;
    try {
        text = readFileBytes(activePath());
    } catch (const KorvaltError&) {
        return std::nullopt;
    }
    if (!text) {
        return std::nullopt;
    }
    const auto json = tryParseJson(*text);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    try {
        return ScenarioSessionLog::fromJson(*json, zone_);
    } catch (const KorvaltError&) {
        return std::nullopt;
    }
}

void ScenarioSessionLogStore::clearActive() {
    const std::lock_guard lock(activeLock_);
    const fs::path path = activePath();
    // After the writes asked before it: the archive's line that holds this log reaches the disk
    // first.
    if (!removeFileInTurn(path)) {
        throw IoError("Cannot delete " + path.string() + ": " + std::strerror(errno));
    }
}

void ScenarioSessionLogStore::appendCompleted(const ScenarioSessionLog& log) {
    std::string line = dumpJsonLine(log.toJson());
    line.push_back('\n');
    const std::lock_guard lock(archiveLock_);
    const fs::path path = archivePath();

    const bool existed = fileExists(path);
    // Into the archive's newest content, so that a patch of it still being published does not
    // replace the line.
    FileDescriptor fd(openFileForAppending(path));
    if (fd.get() < 0) {
        throw ioError("Cannot open", path, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throw ioError("Cannot read the size of", path, errno);
    }
    const off_t oldSize = info.st_size;
    if (oldSize > 0) {
        // A crash during an earlier append can leave a last line without its line feed; the
        // new log must start a line of its own so that only the torn line is lost.
        char last = '\n';
        if (::pread(fd.get(), &last, 1, oldSize - 1) != 1) {
            throw ioError("Cannot read", path, errno);
        }
        if (last != '\n') {
            line.insert(line.begin(), '\n');
        }
    }

    const bool flushHere = !flushesKeptOffThisThread();
    try {
        writeAll(fd.get(), line, path);
        if (beforeCommit_) {
            beforeCommit_(path);
        }
        if (flushHere) {
            if (const int err = flushToDisk(fd.get()); err != 0) {
                throw ioError("Cannot flush", path, err);
            }
        }
    } catch (...) {
        // Take back whatever part of the line reached the file.
        if (existed) {
            [[maybe_unused]] const int ignored = ::ftruncate(fd.get(), oldSize);
        } else {
            ::close(fd.release());
            removeNotingPending(path);
        }
        throw;
    }
    if (!flushHere) {
        // The line is in the file for every reader; the flush line puts it on disk, before
        // whatever is asked after it (the active log's removal).
        const int handed = fd.release();
        postToFlushLine([handed, path] {
            const int err = flushToDisk(handed);
            ::close(handed);
            if (err != 0) {
                throw ioError("Cannot flush", path, err);
            }
        });
        return;
    }
    if (::close(fd.release()) != 0) {
        throw ioError("Cannot close", path, errno);
    }
}

std::vector<ScenarioSessionLog> ScenarioSessionLogStore::loadRecent() const {
    std::vector<ScenarioSessionLog> out;
    const std::lock_guard lock(archiveLock_);
    try {
        const fs::path path = archivePath();
        if (!fileExists(path)) {
            return out;
        }
        ReverseLineReader reader(path);
        while (out.size() < kRecentLimit) {
            const auto line = reader.previousLine();
            if (!line) {
                break;
            }
            if (auto log = readArchiveLine(*line, zone_)) {
                out.push_back(std::move(*log));
            }
        }
    } catch (const KorvaltError&) {
        // A reader never fails: what was read before the failure is the answer.
    }
    return out;
}

bool ScenarioSessionLogStore::archiveHolds(std::string_view logId) const {
    const std::lock_guard lock(archiveLock_);
    const fs::path path = archivePath();
    if (!fileExists(path)) {
        return false;
    }
    // Only a line holding the id as this program writes it can match, so the others need not
    // be parsed.
    std::string needle = dumpJsonLine(Json(std::string(logId)));
    needle = needle.substr(1, needle.size() - 2);
    ReverseLineReader reader(path);
    while (const auto line = reader.previousLine()) {
        if (line->find(needle) == std::string::npos) {
            continue;
        }
        const auto json = tryParseJson(*line);
        if (json && hasId(*json, logId)) {
            return true;
        }
    }
    return false;
}

void ScenarioSessionLogStore::patchLkMeta(std::string_view logId,
                                          const std::optional<std::string>& packageId,
                                          bool pending) {
    const std::lock_guard lock(archiveLock_);
    const fs::path path = archivePath();
    if (!fileExists(path)) {
        return;
    }
    // The archive's newest content, published or not.
    const FileDescriptor in(openFileForReading(path));
    if (in.get() < 0) {
        throw ioError("Cannot open", path, errno);
    }
    // The archive can be large: it is copied line by line into the replacement.
    AtomicFileWriter writer(path);
    const auto copyLine = [&](std::string line) {
        if (isBlank(line)) {
            return;
        }
        auto json = tryParseJson(line);
        if (json && hasId(*json, logId)) {
            if (packageId) {
                (*json)["lkPackageId"] = *packageId;
            }
            (*json)["lkPending"] = pending;
            try {
                line = dumpJsonLine(*json);
            } catch (const JsonValueError&) {
                // A number this program cannot write back: the line stays as it was.
            }
        }
        line.push_back('\n');
        writer.write(line);
    };
    std::string pendingLine;
    const int failed = readInBlocks(in.get(), std::size_t{1} << 16, [&](std::string_view rest) {
        for (auto feed = rest.find('\n'); feed != std::string_view::npos; feed = rest.find('\n')) {
            pendingLine.append(rest.substr(0, feed));
            copyLine(std::move(pendingLine));
            pendingLine.clear();
            rest.remove_prefix(feed + 1);
        }
        pendingLine.append(rest);
    });
    if (failed != 0) {
        throw IoError("Cannot read " + path.string());
    }
    if (!pendingLine.empty()) {
        copyLine(std::move(pendingLine));
    }
    if (beforeCommit_) {
        beforeCommit_(path);
    }
    writer.commit();
}

}  // namespace korvalt
