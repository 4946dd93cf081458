#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvalt {

// A flush (fsync) waits for the disk, which takes milliseconds on a quiet one and seconds on a
// busy one, so the window's thread never makes one. The thread that calls
// keepFlushesOffThisThread() (the window's, when the window is made) hands each flush it would
// make, with what must come after it (the rename that publishes a file written atomically, a
// switch of a set of files, the removal of a file that must outlive a write), to the flush line:
// one thread of the process that runs them one at a time, in the order handed over. Every other
// thread flushes its own writes as before, once the writes of the same files handed over before
// are published. Until the line has published a write, this process reads the file as the write
// left it (base/pending_files.h); a kill before then leaves the file as it was before the write,
// as a kill before the write would.
void keepFlushesOffThisThread();
bool flushesKeptOffThisThread();
// The calling thread is the flush line's own.
bool onFlushLine();

// Flushes an open file's (or folder's) bytes to disk: every flush of the program goes through
// here. 0, or the errno of the failure.
int flushToDisk(int fd) noexcept;
// Flushes made on a thread that keeps them off: a writer that forgot to hand one over. Stays 0.
std::uint64_t flushesOnKeptOffThreads();

// Runs `step` on the flush line once everything handed to it before has run. A step that throws
// is told through reportFlushLineFailure.
void postToFlushLine(std::function<void()> step);
// Blocks until everything handed to the flush line before the call has run; at once when nothing
// was. For whoever must see the files on disk as the writes left them (another process, the end
// of the run: main() calls it once the window has gone). Not on the flush line itself.
void waitForFileWrites();

// A write the flush line could not finish: the file keeps its content from before the write.
// Written to stderr, and told to the hook when one is set (any thread may set it; it is called on
// the flush line).
using FlushLineFailureHook = std::function<void(const std::string& what)>;
void setFlushLineFailureHook(FlushLineFailureHook hook);
void reportFlushLineFailure(const std::string& what);

// For tests: while one lives, the flush line starts nothing more, so a test can look at files and
// readers while a write is handed over and not yet published. waitForFileWrites() must not be
// called meanwhile on the thread that holds it.
class FlushLineHold {
  public:
    FlushLineHold();
    ~FlushLineHold();
    FlushLineHold(const FlushLineHold&) = delete;
    FlushLineHold& operator=(const FlushLineHold&) = delete;
};

// Some hold is in place.
bool flushLineHeld();

}  // namespace korvalt
