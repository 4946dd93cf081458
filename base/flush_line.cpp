#include "base/flush_line.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace korvalt {

namespace {

thread_local bool keptOffHere = false;
thread_local bool isLineThread = false;
std::atomic<std::uint64_t> keptOffFlushes{0};

// Made once and never destroyed: the line may still run while static objects go at the end of
// the process, and a forked child takes it over from its parent (see forkChild).
struct Line {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable progress;
    std::deque<std::function<void()>> steps;
    std::uint64_t posted = 0;
    std::uint64_t done = 0;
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

// A fork copies only the forking thread: the line's lock must not be copied held, and the child
// has no line thread until it hands something over. What the parent had waiting is the parent's
// to publish; the child leaves it alone (and never destroys it: its files are the parent's).
void forkPrepare() {
    line().mutex.lock();
}

void forkParent() {
    line().mutex.unlock();
}

void forkChild() {
    Line& l = line();
    if (!l.steps.empty()) {
        // Kept reachable, never run nor destroyed here.
        static std::deque<std::function<void()>>* parentSteps = nullptr;
        if (parentSteps == nullptr) {
            parentSteps = new std::deque<std::function<void()>>;
        }
        for (auto& step : l.steps) {
            parentSteps->push_back(std::move(step));
        }
        l.steps.clear();
    }
    l.done = l.posted;
    l.started = false;
    l.mutex.unlock();
}

void runLine() {
    isLineThread = true;
    Line& l = line();
    std::unique_lock lock(l.mutex);
    for (;;) {
        l.work.wait(lock, [&] { return !l.steps.empty() && l.holds == 0; });
        std::function<void()> step = std::move(l.steps.front());
        l.steps.pop_front();
        lock.unlock();
        try {
            step();
        } catch (const std::exception& e) {
            reportFlushLineFailure(e.what());
        } catch (...) {
            reportFlushLineFailure("unknown failure");
        }
        step = nullptr;
        lock.lock();
        ++l.done;
        l.progress.notify_all();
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

int flushToDisk(int fd) noexcept {
    if (keptOffHere) {
        keptOffFlushes.fetch_add(1, std::memory_order_relaxed);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

std::uint64_t flushesOnKeptOffThreads() {
    return keptOffFlushes.load(std::memory_order_relaxed);
}

void postToFlushLine(std::function<void()> step) {
    Line& l = line();
    const std::lock_guard lock(l.mutex);
    l.steps.push_back(std::move(step));
    ++l.posted;
    if (!l.started) {
        l.started = true;
        std::thread(&runLine).detach();
    }
    l.work.notify_one();
}

void waitForFileWrites() {
    if (isLineThread) {
        return;
    }
    Line& l = line();
    std::unique_lock lock(l.mutex);
    const std::uint64_t until = l.posted;
    l.progress.wait(lock, [&] { return l.done >= until; });
}

void setFlushLineFailureHook(FlushLineFailureHook hook) {
    Line& l = line();
    const std::lock_guard lock(l.hookMutex);
    l.hook = std::move(hook);
}

void reportFlushLineFailure(const std::string& what) {
    std::fprintf(stderr, "korvalt: a write could not be finished: %s\n", what.c_str());
    Line& l = line();
    FlushLineFailureHook hook;
    {
        const std::lock_guard lock(l.hookMutex);
        hook = l.hook;
    }
    if (hook) {
        hook(what);
    }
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

}  // namespace korvalt
