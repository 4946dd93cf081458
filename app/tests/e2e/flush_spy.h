#pragma once

// Every flush of a file to disk this test process makes, counted by the thread that makes it.
// The C library's flushing functions (fsync, fdatasync, syncfs, sync, sync_file_range, msync) are
// defined in the test executable itself, so every caller comes here first: the program's own
// code, Qt's (QSaveFile, QLockFile) and any other library's. Each call is counted and then made
// as the C library makes it, by its system call.

#include <cstdint>
#include <string>
#include <vector>

namespace korvalt::e2e {

struct FlushTally {
    // Flushes made on the process's main thread, the window's.
    std::uint64_t mainThread = 0;
    std::uint64_t otherThreads = 0;
    // What the main thread flushed, the first few: the call and the file it named.
    std::vector<std::string> mainThreadFiles;
};

FlushTally flushTally();
// Counts from zero again.
void resetFlushTally();

}  // namespace korvalt::e2e
