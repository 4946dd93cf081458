#include "base/pending_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "base/errors.h"
#include "base/flush_line.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

// One write or removal not yet published. Few are pending at any time (the writes of one turn
// of the window), so they are searched in a list.
struct PendingEntry {
    PendingTicket ticket = 0;
    std::string target;
    // Where the new content lies now; none for a removal.
    std::optional<std::string> content;
};

struct PendingView {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PendingEntry> entries;
    PendingTicket lastTicket = 0;
    // Threads blocked in waitUntilPublished.
    std::size_t waiting = 0;
};

void viewForkPrepare();
void viewForkParent();
void viewForkChild();

PendingView& view() {
    static PendingView* const made = [] {
        auto* v = new PendingView;
        ::pthread_atfork(&viewForkPrepare, &viewForkParent, &viewForkChild);
        return v;
    }();
    return *made;
}

void viewForkPrepare() {
    view().mutex.lock();
}

void viewForkParent() {
    view().mutex.unlock();
}

// The parent publishes what it handed over; a child reads the files as they lie. The copied
// condition still counts the parent's waiters, which the child does not have: it is made afresh.
void viewForkChild() {
    PendingView& v = view();
    v.entries.clear();
    new (&v.changed) std::condition_variable;
    v.waiting = 0;
    v.mutex.unlock();
}

// The newest entry of `key`, with the view locked; null when none.
const PendingEntry* newestOf(const PendingView& v, const std::string& key) {
    for (auto it = v.entries.rbegin(); it != v.entries.rend(); ++it) {
        if (it->target == key) {
            return &*it;
        }
    }
    return nullptr;
}

PendingTicket note(std::string target, std::optional<std::string> content) {
    PendingView& v = view();
    const std::lock_guard lock(v.mutex);
    const PendingTicket ticket = ++v.lastTicket;
    v.entries.push_back({ticket, std::move(target), std::move(content)});
    return ticket;
}

// With the view locked: removes the entries `drop` picks and wakes whoever waits.
template <class Pick>
void dropEntries(PendingView& v, Pick drop) {
    const auto before = v.entries.size();
    std::erase_if(v.entries, drop);
    if (v.entries.size() != before) {
        v.changed.notify_all();
    }
}

std::vector<std::string> keysOf(const std::vector<fs::path>& targets) {
    std::vector<std::string> keys;
    keys.reserve(targets.size());
    for (const fs::path& t : targets) {
        keys.push_back(fileKeyOf(t));
    }
    return keys;
}

// With the view locked: some entry is of one of `keys`.
bool pendingAmong(const PendingView& v, const std::vector<std::string>& keys) {
    return std::any_of(v.entries.begin(), v.entries.end(), [&](const PendingEntry& e) {
        return std::find(keys.begin(), keys.end(), e.target) != keys.end();
    });
}

int openAt(const std::string& path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

PendingTicket notePendingContent(const fs::path& target, const fs::path& content) {
    return note(fileKeyOf(target), fileKeyOf(content));
}

PendingTicket notePendingRemoval(const fs::path& target) {
    return note(fileKeyOf(target), std::nullopt);
}

void endPending(PendingTicket ticket) {
    PendingView& v = view();
    const std::lock_guard lock(v.mutex);
    dropEntries(v, [ticket](const PendingEntry& e) { return e.ticket == ticket; });
}

int renameNotingPending(const fs::path& from, const fs::path& to) {
    PendingView& v = view();
    const std::lock_guard lock(v.mutex);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    if (!v.entries.empty()) {
        const std::string fromKey = fileKeyOf(from);
        for (PendingEntry& e : v.entries) {
            if (e.content == fromKey) {
                e.content = fileKeyOf(to);
            }
        }
    }
    return 0;
}

int removeNotingPending(const fs::path& path) {
    PendingView& v = view();
    const std::lock_guard lock(v.mutex);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return errno;
    }
    return 0;
}

void waitUntilPublished(const std::vector<fs::path>& targets) {
    PendingView& v = view();
    std::unique_lock lock(v.mutex);
    if (v.entries.empty()) {
        return;
    }
    const std::vector<std::string> keys = keysOf(targets);
    const auto published = [&] { return !pendingAmong(v, keys); };
    if (published()) {
        return;
    }
    ++v.waiting;
    v.changed.wait(lock, published);
    --v.waiting;
}

bool publicationPending(const std::vector<fs::path>& targets) {
    PendingView& v = view();
    const std::lock_guard lock(v.mutex);
    return !v.entries.empty() && pendingAmong(v, keysOf(targets));
}

std::size_t threadsWaitingForPublication() {
    PendingView& v = view();
    const std::lock_guard lock(v.mutex);
    return v.waiting;
}

int openFileForReading(const fs::path& path) {
    PendingView& v = view();
    const std::lock_guard lock(v.mutex);
    if (const PendingEntry* e = v.entries.empty() ? nullptr : newestOf(v, fileKeyOf(path))) {
        if (!e->content) {
            errno = ENOENT;
            return -1;
        }
        return openAt(*e->content, O_RDONLY);
    }
    return openAt(path.string(), O_RDONLY);
}

int openFileForAppending(const fs::path& path) {
    PendingView& v = view();
    const std::lock_guard lock(v.mutex);
    std::string at = path.string();
    if (const PendingEntry* e = v.entries.empty() ? nullptr : newestOf(v, fileKeyOf(path))) {
        if (!e->content) {
            // What is appended now would go with the file.
            errno = EBUSY;
            return -1;
        }
        at = *e->content;
    }
    return openAt(at, O_RDWR | O_APPEND | O_CREAT, 0644);
}

int readInBlocks(int fd, std::size_t blockBytes,
                 const std::function<void(std::string_view block)>& block) {
    std::string buffer(blockBytes, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        block(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
}

bool fileExists(const fs::path& path) {
    PendingView& v = view();
    const std::lock_guard lock(v.mutex);
    if (const PendingEntry* e = v.entries.empty() ? nullptr : newestOf(v, fileKeyOf(path))) {
        return e->content.has_value();
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::optional<std::uintmax_t> regularFileSize(const fs::path& path) {
    PendingView& v = view();
    const std::lock_guard lock(v.mutex);
    std::string at = path.string();
    if (const PendingEntry* e = v.entries.empty() ? nullptr : newestOf(v, fileKeyOf(path))) {
        if (!e->content) {
            return std::nullopt;
        }
        at = *e->content;
    }
    struct stat info {};
    if (::stat(at.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uintmax_t>(info.st_size);
}

bool removeFileInTurn(const fs::path& path) {
    if (flushesKeptOffThisThread()) {
        const PendingTicket ticket = notePendingRemoval(path);
        postWriteToFlushLine({
            .run =
                [path, ticket] {
                    const int err = removeNotingPending(path);
                    endPending(ticket);
                    if (err != 0) {
                        throw IoError("Cannot remove " + path.string() + ": " +
                                          std::generic_category().message(err),
                                      err);
                    }
                },
            .drop = [ticket] { endPending(ticket); },
            .files = {path},
        });
        return true;
    }
    if (!onFlushLine()) {
        waitUntilPublished({path});
    }
    return removeNotingPending(path) == 0;
}

}  // namespace korvalt
