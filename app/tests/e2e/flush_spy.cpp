/*
 * Replaces the C library's flush functions with wrappers that pass through count() and then enter
 * the kernel directly, since calling the library's name would land back here. count() sorts calls
 * by thread into two atomic counters and, for the main thread, a mutex-guarded list. flushTally()
 * copies this state and resetFlushTally() clears it, each in separate steps, so a flush running
 * meanwhile can show in one part and not the other.
 */
#include "app/tests/e2e/flush_spy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

namespace korvalt::e2e {

namespace {

constexpr std::size_t kFilesKept = 40;

std::atomic<std::uint64_t> onMain{0};
std::atomic<std::uint64_t> onOthers{0};

// Built on first use, so a flush made during static initialisation still finds a live mutex.
std::mutex& filesMutex() {
    static std::mutex m;
    return m;
}

std::vector<std::string>& mainFiles() {
    static std::vector<std::string> files;
    return files;
}

// The file behind a descriptor, as /proc names it.
std::string fileOf(int fd) {
    if (fd < 0) {
        return "(no file)";
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // readlink adds no terminator, so the returned length bounds the string.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n))
                 : "(fd " + std::to_string(fd) + ")";
}

void count(const char* call, int fd) {
    // On Linux only the main thread's id equals the process id.
    if (static_cast<pid_t>(::syscall(SYS_gettid)) != ::getpid()) {
        onOthers.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    onMain.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard lock(filesMutex());
    // A 41st main-thread flush still raises the counter, but the list stays at 40.
    if (mainFiles().size() < kFilesKept) {
        mainFiles().push_back(std::string(call) + " " + fileOf(fd));
    }
}

}  // namespace

FlushTally flushTally() {
    FlushTally out;
    out.mainThread = onMain.load();
    out.otherThreads = onOthers.load();
    const std::lock_guard lock(filesMutex());
    out.mainThreadFiles = mainFiles();
    return out;
}

void resetFlushTally() {
    onMain = 0;
    onOthers = 0;
    const std::lock_guard lock(filesMutex());
    mainFiles().clear();
}

}  // namespace korvalt::e2e

// The C library's own declarations, matched exactly (cancellation points are not noexcept).
extern "C" {

int fsync(int fd) {
    korvalt::e2e::count("fsync", fd);
    // syscall() returns -1 and sets errno on failure, as callers of fsync expect.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

int fdatasync(int fd) {
    korvalt::e2e::count("fdatasync", fd);
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

int syncfs(int fd) noexcept {
    korvalt::e2e::count("syncfs", fd);
    return static_cast<int>(::syscall(SYS_syncfs, fd));
}

void sync() noexcept {
    korvalt::e2e::count("sync", -1);
    ::syscall(SYS_sync);
}

int sync_file_range(int fd, __off64_t offset, __off64_t length, unsigned int flags) {
    korvalt::e2e::count("sync_file_range", fd);
    return static_cast<int>(::syscall(SYS_sync_file_range, fd, offset, length, flags));
}

int msync(void* address, std::size_t length, int flags) {
    // msync takes an address, not a descriptor, so it is listed as "msync (no file)".
    korvalt::e2e::count("msync", -1);
    return static_cast<int>(::syscall(SYS_msync, address, length, flags));
}

}  // extern "C"
