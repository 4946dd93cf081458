#include "app/services/user_folder_writes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/flush_line.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoteSuffix = ".pending";
// A note being made: renamed to its final name only once it holds the whole target path, so a
// sweep never reads half a path.
constexpr std::string_view kDraftPrefix = ".draft-";

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The note of one write: made, locked and named before the write starts; removed, still
// locked, when it ends.
class PendingNote {
  public:
    PendingNote(const Folders& folders, const fs::path& target) {
        const fs::path dir = pendingUserWritesDirectory(folders);
        std::error_code ec;
        fs::create_directories(dir, ec);
        std::string draft = (dir / (std::string(kDraftPrefix) + "XXXXXX")).string();
        fd_ = ::mkostemp(draft.data(), O_CLOEXEC);
        if (fd_ < 0) {
            throw IoError("Cannot note the write of " + target.string() + ": " +
                          std::strerror(errno));
        }
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
        const std::string id = fs::path(draft).filename().string().substr(kDraftPrefix.size());
        path_ = dir / (id + std::string(kNoteSuffix));
        const std::string text = fs::absolute(target, ec).string();
        // Not synced to disk: the note guards against a process that dies, whose written bytes
        // the system keeps, and a sync would cost every export a wait on a busy disk.
        if (!writeAll(fd_, text) || ::rename(draft.c_str(), path_.c_str()) != 0) {
            const int err = errno;
            ::unlink(draft.c_str());
            ::close(fd_);
            throw IoError("Cannot note the write of " + target.string() + ": " +
                          std::strerror(err));
        }
    }
    ~PendingNote() {
        ::unlink(path_.c_str());
        ::close(fd_);
    }
    PendingNote(const PendingNote&) = delete;
    PendingNote& operator=(const PendingNote&) = delete;

  private:
    int fd_ = -1;
    fs::path path_;
};

// The note's file opened and locked, when no writer holds it.
std::optional<int> lockAbandoned(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return out;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

fs::path pendingUserWritesDirectory(const Folders& folders) {
    return folders.documents() / "korvalt" / "pending_writes";
}

void writeUserFolderFile(const Folders& folders, const fs::path& target, std::string_view bytes,
                         WriteDone done) {
    auto note = std::make_shared<const PendingNote>(folders, target);
    if (target.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
    }
    AtomicFileWriter writer(target);
    writer.write(bytes);
    // The write lasts until the file is in place or refused (on the window's thread, until the
    // flush line has told so), and the note goes only then.
    writer.commit([note = std::move(note),
                   done = std::move(done)](const std::optional<WriteFailure>& failure) mutable {
        note.reset();
        if (done) {
            done(failure);
        } else if (failure) {
            reportFlushLineFailure(*failure);
        }
    });
}

std::size_t sweepUnfinishedUserFolderWrites(const Folders& folders) {
    std::size_t removed = 0;
    try {
        const fs::path dir = pendingUserWritesDirectory(folders);
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path path = it->path();
            const std::string name = path.filename().string();
            const bool draft = name.starts_with(kDraftPrefix);
            if (!draft && !name.ends_with(kNoteSuffix)) {
                continue;
            }
            const std::optional<int> fd = lockAbandoned(path);
            if (!fd) {
                continue;  // a write in progress
            }
            // A draft never led to a write: its writer died before the note was complete.
            if (!draft) {
                const fs::path target(readAll(*fd));
                if (target.is_absolute() && target.has_filename()) {
                    removed += removeStaleTemporaryFiles(target.parent_path(),
                                                         {target.filename().string()});
                }
            }
            ::unlink(path.c_str());
            ::close(*fd);
        }
    } catch (const std::exception&) {
        // Nothing to tidy that can be reached; the next start tries again.
    }
    return removed;
}

}  // namespace korvalt
