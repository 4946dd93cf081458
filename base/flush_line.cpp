#include "base/flush_line.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "base/errors.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

thread_local bool keptOffHere = false;
thread_local bool isLineThread = false;
std::atomic<std::uint64_t> keptOffFlushes{0};

// One step or write on the line. `first` is the oldest hand-over it stands for: its own, or that
// of a write that gave way to it.
struct Entry {
    std::uint64_t seq = 0;
    std::uint64_t first = 0;
    std::function<void()> run;
    std::function<void()> drop;
    // Keys of the files a write replaces whole; a step has none and lets nothing pass it.
    std::vector<std::string> files;
    bool write = false;
    std::vector<WriteDone> dones;
};

// Made once and never destroyed: the line may still run while static objects go at the end of
// the process, and a forked child takes it over from its parent (see forkChild).
struct Line {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable progress;
    std::deque<std::shared_ptr<Entry>> entries;
    std::shared_ptr<Entry> running;
    std::uint64_t lastSeq = 0;
    // Entries the line has finished, and what each thread in waitForFileWrites had seen of them
    // when it last looked (threadsWaitingForFileWrites).
    std::uint64_t finished = 0;
    std::vector<const std::uint64_t*> waiters;
    int holds = 0;
    bool started = false;
    std::mutex hookMutex;
    FlushLineFailureHook hook;
};

void forkPrepare();
void forkParent();
void forkChild();

Line& line() {
    static Line* const made = [] {
        auto* l = new Line;
        ::pthread_atfork(&forkPrepare, &forkParent, &forkChild);
        return l;
    }();
    return *made;
}

// A fork copies only the forking thread: the line's locks must not be copied held, and the child
// has no line thread until it hands something over. What the parent had waiting is the parent's
// to publish; the child leaves it alone (and never destroys it: its files are the parent's).
void forkPrepare() {
    line().mutex.lock();
    line().hookMutex.lock();
}

void forkParent() {
    line().hookMutex.unlock();
    line().mutex.unlock();
}

void forkChild() {
    Line& l = line();
    // The copied conditions still count the parent's waiters (its line thread waits for work
    // whenever the line is idle), which the child does not have: a signal would wait for them
    // for ever. No thread of the child waits on them yet, so they are made afresh.
    new (&l.work) std::condition_variable;
    new (&l.progress) std::condition_variable;
    l.waiters.clear();
    l.hookMutex.unlock();
    if (!l.entries.empty() || l.running) {
        // Kept reachable, never run nor destroyed here.
        static std::deque<std::shared_ptr<Entry>>* parentEntries = nullptr;
        if (parentEntries == nullptr) {
            parentEntries = new std::deque<std::shared_ptr<Entry>>;
        }
        for (auto& entry : l.entries) {
            parentEntries->push_back(std::move(entry));
        }
        if (l.running) {
            parentEntries->push_back(std::move(l.running));
        }
        l.entries.clear();
    }
    l.started = false;
    l.mutex.unlock();
}

bool covers(const Entry& newer, const Entry& older) {
    return std::all_of(older.files.begin(), older.files.end(), [&](const std::string& f) {
        return std::find(newer.files.begin(), newer.files.end(), f) != newer.files.end();
    });
}

// Nothing handed over up to `seq` is still waiting or running.
bool doneThrough(const Line& l, std::uint64_t seq) {
    if (l.running && l.running->first <= seq) {
        return false;
    }
    return std::none_of(l.entries.begin(), l.entries.end(),
                        [seq](const auto& e) { return e->first <= seq; });
}

void tell(const std::vector<WriteDone>& dones, const std::optional<WriteFailure>& failure) {
    for (const WriteDone& done : dones) {
        try {
            done(failure);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "korvalt: a write's outcome was not taken: %s\n", e.what());
        }
    }
}

void runLine() {
    isLineThread = true;
    Line& l = line();
    std::unique_lock lock(l.mutex);
    for (;;) {
        l.work.wait(lock, [&] { return !l.entries.empty() && l.holds == 0; });
        l.running = std::move(l.entries.front());
        l.entries.pop_front();
        Entry& entry = *l.running;
        lock.unlock();
        std::optional<WriteFailure> failure;
        try {
            entry.run();
        } catch (const std::exception& e) {
            failure = writeFailureOf(e);
        } catch (...) {
            failure = WriteFailure{"unknown failure"};
        }
        entry.run = nullptr;
        if (entry.dones.empty()) {
            if (failure) {
                reportFlushLineFailure(*failure);
            }
        } else {
            if (failure) {
                std::fprintf(stderr, "korvalt: a write could not be finished: %s\n",
                             failure->what.c_str());
            }
            tell(entry.dones, failure);
        }
        lock.lock();
        l.running.reset();
        ++l.finished;
        l.progress.notify_all();
    }
}

void hand(std::shared_ptr<Entry> entry) {
    Line& l = line();
    std::vector<std::shared_ptr<Entry>> dropped;
    {
        const std::lock_guard lock(l.mutex);
        entry->seq = ++l.lastSeq;
        entry->first = entry->seq;
        if (entry->write) {
            // Older writes of no more than these files, back to the last step, give way.
            for (auto it = l.entries.end(); it != l.entries.begin();) {
                --it;
                Entry& older = **it;
                if (!older.write) {
                    break;
                }
                if (!covers(*entry, older)) {
                    continue;
                }
                entry->first = std::min(entry->first, older.first);
                // Told in the order they were handed over: the older ones first.
                entry->dones.insert(entry->dones.begin(),
                                    std::make_move_iterator(older.dones.begin()),
                                    std::make_move_iterator(older.dones.end()));
                dropped.push_back(std::move(*it));
                it = l.entries.erase(it);
            }
        }
        l.entries.push_back(std::move(entry));
        if (!l.started) {
            l.started = true;
            std::thread(&runLine).detach();
        }
        l.work.notify_one();
    }
    for (const auto& older : dropped) {
        if (older->drop) {
            older->drop();
        }
    }
}

}  // namespace

void keepFlushesOffThisThread() {
    keptOffHere = true;
}

bool flushesKeptOffThisThread() {
    return keptOffHere;
}

bool onFlushLine() {
    return isLineThread;
}

FlushesKeptOff::FlushesKeptOff() : before_(keptOffHere) {
    keptOffHere = true;
}

FlushesKeptOff::~FlushesKeptOff() {
    keptOffHere = before_;
}

int flushToDisk(int fd) noexcept {
    if (keptOffHere) {
        keptOffFlushes.fetch_add(1, std::memory_order_relaxed);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

std::uint64_t flushesOnKeptOffThreads() {
    return keptOffFlushes.load(std::memory_order_relaxed);
}

WriteFailure writeFailureOf(const std::exception& error) {
    WriteFailure failure{error.what()};
    if (const auto* io = dynamic_cast<const IoError*>(&error)) {
        failure.code = io->code();
    }
    return failure;
}

std::string fileKeyOf(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal().string();
}

void postToFlushLine(std::function<void()> step) {
    auto entry = std::make_shared<Entry>();
    entry->run = std::move(step);
    hand(std::move(entry));
}

void postWriteToFlushLine(LineWrite write) {
    auto entry = std::make_shared<Entry>();
    entry->run = std::move(write.run);
    entry->drop = std::move(write.drop);
    entry->write = true;
    for (const fs::path& file : write.files) {
        entry->files.push_back(fileKeyOf(file));
    }
    if (write.done) {
        entry->dones.push_back(std::move(write.done));
    }
    hand(std::move(entry));
}

void waitForFileWrites() {
    if (isLineThread) {
        return;
    }
    Line& l = line();
    std::unique_lock lock(l.mutex);
    const std::uint64_t until = l.lastSeq;
    if (doneThrough(l, until)) {
        return;
    }
    std::uint64_t seen = 0;
    l.waiters.push_back(&seen);
    do {
        seen = l.finished;
        l.progress.wait(lock);
    } while (!doneThrough(l, until));
    std::erase(l.waiters, &seen);
}

std::size_t threadsWaitingForFileWrites() {
    Line& l = line();
    const std::lock_guard lock(l.mutex);
    return static_cast<std::size_t>(std::count_if(
        l.waiters.begin(), l.waiters.end(), [&](const auto* seen) { return *seen == l.finished; }));
}

void setFlushLineFailureHook(FlushLineFailureHook hook) {
    Line& l = line();
    const std::lock_guard lock(l.hookMutex);
    l.hook = std::move(hook);
}

void reportFlushLineFailure(const WriteFailure& failure) {
    std::fprintf(stderr, "korvalt: a write could not be finished: %s\n", failure.what.c_str());
    Line& l = line();
    FlushLineFailureHook hook;
    {
        const std::lock_guard lock(l.hookMutex);
        hook = l.hook;
    }
    if (hook) {
        hook(failure);
    }
}

void reportFlushLineFailure(const std::string& what) {
    reportFlushLineFailure(WriteFailure{what});
}

FlushLineHold::FlushLineHold() {
    Line& l = line();
    const std::lock_guard lock(l.mutex);
    ++l.holds;
}

FlushLineHold::~FlushLineHold() {
    Line& l = line();
    const std::lock_guard lock(l.mutex);
    --l.holds;
    l.work.notify_all();
}

bool flushLineHeld() {
    Line& l = line();
    const std::lock_guard lock(l.mutex);
    return l.holds > 0;
}

std::size_t flushLineBacklog() {
    Line& l = line();
    const std::lock_guard lock(l.mutex);
    return l.entries.size() + (l.running ? 1 : 0);
}

}  // namespace korvalt
