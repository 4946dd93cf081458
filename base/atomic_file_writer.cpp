#include "base/atomic_file_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "base/errors.h"
#include "base/flush_line.h"
#include "base/memory_reuse.h"
#include "base/pending_files.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

// Writers blocked in PathTurn::take now, for writersWaitingForTheirTurn.
std::atomic<std::size_t> writersWaiting{0};

}  // namespace

// A flag with a wait rather than a mutex: the thread that gives the turn back need not be the one
// that took it (a write handed to the flush line, a set staged on the window's thread and switched
// aside).
class PathTurn {
  public:
    void take() {
        std::unique_lock lock(mutex_);
        if (taken_) {
            writersWaiting.fetch_add(1);
            free_.wait(lock, [this] { return !taken_; });
            writersWaiting.fetch_sub(1);
        }
        taken_ = true;
    }
    void giveBack() {
        {
            const std::lock_guard lock(mutex_);
            taken_ = false;
        }
        free_.notify_one();
    }
    bool taken() {
        const std::lock_guard lock(mutex_);
        return taken_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable free_;
    bool taken_ = false;
};

namespace {

std::string turnKey(const fs::path& target) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(target, ec);
    if (ec) {
        key = fs::absolute(target, ec);
    }
    return key.string();
}

std::mutex turnsMutex;
std::map<std::string, std::weak_ptr<PathTurn>>& turns() {
    static auto* const made = new std::map<std::string, std::weak_ptr<PathTurn>>;
    return *made;
}

std::shared_ptr<PathTurn> turnFor(const fs::path& target) {
    const std::string key = turnKey(target);
    const std::lock_guard guard(turnsMutex);
    auto& slot = turns()[key];
    auto existing = slot.lock();
    if (!existing) {
        existing = std::make_shared<PathTurn>();
        slot = existing;
    }
    return existing;
}

std::atomic<AtomicWriteStepHook> stepHook{nullptr};
std::atomic<AtomicWriteFaultHook> faultHook{nullptr};

// The errno a test's fault hook asks this write to fail with at `point`, or 0.
int faultAt(AtomicWriteFault point, const fs::path& target) {
    if (const AtomicWriteFaultHook hook = faultHook.load(std::memory_order_relaxed)) {
        return hook(point, target);
    }
    return 0;
}

void reached(AtomicWriteStep step, const fs::path& target) {
    if (const AtomicWriteStepHook hook = stepHook.load(std::memory_order_relaxed)) {
        hook(step, target);
    }
}

IoError ioError(const std::string& what, const fs::path& path, int err) {
    return IoError(what + " " + path.string() + ": " + std::strerror(err), err);
}

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTemporarySuffixSize = kTemporaryMark.size() + 6;  // mkstemp's XXXXXX

fs::path folderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// The open file is still the one at `path`: nobody removed it or put another in its place.
bool stillNamed(int fd, const fs::path& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Flushes the folder itself, so that a rename in it is on disk and not only in the cache.
// Best effort: some file systems cannot sync a folder, and by now the new content is in place.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    flushToDisk(fd);
    ::close(fd);
}

// A write whose temporary file is complete: flushed, opened up, renamed over the target, closed
// and its folder flushed, here or on the flush line. Throws IoError with the target unchanged,
// the temporary file then still there and open.
struct FinishingWrite {
    fs::path target;
    fs::path tempPath;
    int fd = -1;
    FileAccess access = FileAccess::ordinary;
};

void finishWrite(FinishingWrite& w) {
    if (const int err = faultAt(AtomicWriteFault::flush, w.target); err != 0) {
        throw ioError("Cannot flush", w.target, err);
    }
    if (const int err = flushToDisk(w.fd); err != 0) {
        throw ioError("Cannot flush", w.target, err);
    }
    // mkstemp creates 0600 files, so an owner-only file is never readable by others, not even
    // for a moment; an ordinary file is opened up only now, once its bytes are complete.
    if (w.access == FileAccess::ordinary) {
        ::fchmod(w.fd, 0644);
    }
    reached(AtomicWriteStep::synced, w.target);
    // The descriptor, and with it the lock, stays open through the rename: a sweep between a
    // close and the rename would take the finished file for an abandoned one.
    if (const int err = faultAt(AtomicWriteFault::rename, w.target); err != 0) {
        throw ioError("Cannot replace", w.target, err);
    }
    if (const int err = renameNotingPending(w.tempPath, w.target); err != 0) {
        throw ioError("Cannot replace", w.target, err);
    }
    reached(AtomicWriteStep::renamed, w.target);
    // The bytes are synced already, so closing can no longer lose any.
    ::close(std::exchange(w.fd, -1));
    syncFolder(folderOf(w.target));
}

// Removes a temporary file when no writer holds it. The lock is taken without waiting: a file
// someone holds is being written. While this holds the lock no writer can start on the file,
// and a writer that created it but had not locked it yet finds it gone and makes another.
bool removeIfAbandoned(const fs::path& path) {
    // O_NONBLOCK so that a pipe named like a temporary file cannot stall the sweep.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool removed = false;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, path)) {
        removed = ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(fs::path target, FileAccess access)
    : target_(std::move(target)), access_(access) {
    pathTurn_ = turnFor(target_);
    if (flushesKeptOffThisThread() || onFlushLine()) {
        // The window's thread never waits for the line: its writes line up behind one another
        // there.
        pathTurn_->take();
    } else {
        // The window's writes of this file handed over before land first, and so does one handed
        // over while this writer waited for the turn, which the window's writer held: the turn is
        // given back to wait for that one, as the window must never wait for a writer that waits
        // for the line.
        for (;;) {
            waitUntilPublished({target_});
            pathTurn_->take();
            if (!publicationPending({target_})) {
                break;
            }
            pathTurn_->giveBack();
        }
    }
    holdsTurn_ = true;
    const fs::path folder = folderOf(target_);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A sweep can take the new file for an abandoned one in the moment between its creation
    // and the lock; then its name is gone once the lock is ours, and a fresh one is made.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string pattern =
            (folder / ("." + target_.filename().string() + ".tmp-XXXXXX")).string();
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            throw ioError("Cannot create a temporary file for", target_, errno);
        }
        // Without flock support (some network file systems) the file goes unlocked, and sweeps,
        // which cannot lock it either, leave it alone.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (stillNamed(fd, pattern)) {
            fd_ = fd;
            tempPath_ = pattern;
            reached(AtomicWriteStep::created, target_);
            return;
        }
        ::close(fd);
    }
    releasePathLock();
    throw IoError("Cannot keep a temporary file for " + target_.string() +
                  ": it keeps being removed");
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) {
        discard();
    }
    releasePathLock();
}

void AtomicFileWriter::discard() noexcept {
    // Removed while still locked, so no sweep races this removal.
    if (!tempPath_.empty()) {
        std::error_code ec;
        fs::remove(tempPath_, ec);
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void AtomicFileWriter::write(std::string_view bytes) {
    if (fd_ < 0 || committed_) {
        throw IoError("Write after the file was closed: " + target_.string());
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        if (const int err = faultAt(AtomicWriteFault::write, target_); err != 0) {
            throw ioError("Cannot write", target_, err);
        }
        const ssize_t n = ::write(fd_, p, std::min(left, kAtomicWritePieceBytes));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ioError("Cannot write", target_, errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
        reached(AtomicWriteStep::wrote, target_);
    }
}

void AtomicFileWriter::sync() {
    if (fd_ < 0 || committed_) {
        throw IoError("Sync after the file was closed: " + target_.string());
    }
    // The window's thread leaves every flush to the flush line, where the commit makes it.
    if (flushesKeptOffThisThread()) {
        return;
    }
    if (const int err = flushToDisk(fd_); err != 0) {
        throw ioError("Cannot flush", target_, err);
    }
}

void AtomicFileWriter::releasePathLock() {
    if (std::exchange(holdsTurn_, false)) {
        pathTurn_->giveBack();
    }
}

void AtomicFileWriter::commit(WriteDone done) {
    if (fd_ < 0 || committed_) {
        throw IoError("Commit after the file was closed: " + target_.string());
    }
    auto write = std::make_shared<FinishingWrite>(FinishingWrite{target_, tempPath_, fd_, access_});
    if (!flushesKeptOffThisThread()) {
        finishWrite(*write);
        fd_ = -1;
        committed_ = true;
        releasePathLock();
        if (done) {
            done(std::nullopt);
        }
        return;
    }
    // The flush line owns the file from here; this process reads the target from it meanwhile.
    const PendingTicket ticket = notePendingContent(target_, tempPath_);
    fd_ = -1;
    committed_ = true;
    releasePathLock();
    // What the write leaves when it does not publish: no temporary file, and the target read as
    // it lies.
    const auto letGo = [write, ticket] {
        if (write->fd >= 0) {
            std::error_code ec;
            fs::remove(write->tempPath, ec);
            ::close(std::exchange(write->fd, -1));
        }
        endPending(ticket);
    };
    postWriteToFlushLine({
        .run =
            [write, letGo, ticket] {
                try {
                    finishWrite(*write);
                } catch (...) {
                    letGo();
                    throw;
                }
                endPending(ticket);
            },
        .drop = letGo,
        .files = {target_},
        .done = std::move(done),
    });
}

void setAtomicWriteFaultHook(AtomicWriteFaultHook hook) {
    faultHook.store(hook, std::memory_order_relaxed);
}

std::size_t writersWaitingForTheirTurn() {
    return writersWaiting.load();
}

bool atomicWriteUnderWay(const fs::path& target) {
    std::shared_ptr<PathTurn> turn;
    {
        const std::lock_guard guard(turnsMutex);
        const auto it = turns().find(turnKey(target));
        if (it == turns().end()) {
            return false;
        }
        turn = it->second.lock();
    }
    return turn && turn->taken();
}

void setAtomicWriteStepHook(AtomicWriteStepHook hook) {
    stepHook.store(hook, std::memory_order_relaxed);
}

void reachAtomicWriteStep(AtomicWriteStep step, const fs::path& target) {
    reached(step, target);
}

bool isTemporaryFileName(std::string_view name, std::string* target) {
    if (name.size() <= 1 + kTemporarySuffixSize || name.front() != '.') {
        return false;
    }
    const std::string_view suffix = name.substr(name.size() - kTemporarySuffixSize);
    if (!suffix.starts_with(kTemporaryMark)) {
        return false;
    }
    const bool random =
        std::all_of(suffix.begin() + kTemporaryMark.size(), suffix.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (!random) {
        return false;
    }
    if (target) {
        *target = std::string(name.substr(1, name.size() - 1 - kTemporarySuffixSize));
    }
    return true;
}

std::size_t removeStaleTemporaryFiles(const fs::path& folder,
                                      const std::vector<std::string>& targetNames) {
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string target;
        if (!isTemporaryFileName(it->path().filename().string(), &target)) {
            continue;
        }
        if (!targetNames.empty() &&
            std::find(targetNames.begin(), targetNames.end(), target) == targetNames.end()) {
            continue;
        }
        if (removeIfAbandoned(it->path())) {
            ++removed;
        }
    }
    return removed;
}

void writeFileAtomically(const fs::path& target, std::string_view bytes, FileAccess access) {
    AtomicFileWriter writer(target, access);
    writer.write(bytes);
    writer.commit();
}

std::optional<std::string> readFileBytes(const fs::path& path) {
    // As the writes asked so far leave it, published or not.
    const int fd = openFileForReading(path);
    if (fd < 0) {
        return std::nullopt;
    }
    // Read straight into the string, sized once from the file's length and grown while the file
    // still gives more, so a file that grows meanwhile, or reports no length, is still read
    // whole. A large file is copied once, by the kernel, into pages mapped in one request.
    std::string out;
    struct stat info {};
    std::size_t expected = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        expected = static_cast<std::size_t>(info.st_size);
    }
    // One byte more than the length, so that the end shows without a second buffer.
    const std::size_t first = expected > 0 ? expected + 1 : std::size_t{1} << 16;
    out.reserve(first);
    prepareForWriting(out.data(), out.capacity());
    out.resize(first);
    std::size_t filled = 0;
    bool failed = false;
    while (true) {
        if (filled == out.size()) {
            out.resize(out.size() * 2);
        }
        const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failed = true;
            break;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed) {
        return std::nullopt;
    }
    out.resize(filled);
    return out;
}

}  // namespace korvalt
