#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Keeps flushes off the calling thread while it lives, and puts back what held before: for a
// test that runs code on its own thread as the window's thread runs it.
class FlushesKeptOff {
  public:
    FlushesKeptOff();
    ~FlushesKeptOff();
    FlushesKeptOff(const FlushesKeptOff&) = delete;
    FlushesKeptOff& operator=(const FlushesKeptOff&) = delete;

  private:
    bool before_;
};

// Flushes an open file's (or folder's) bytes to disk: every flush of the program goes through
// here. 0, or the errno of the failure.
int flushToDisk(int fd) noexcept;
// Flushes made on a thread that keeps them off: a writer that forgot to hand one over. Stays 0.
std::uint64_t flushesOnKeptOffThreads();

// Why a write did not reach the disk: the error as logs keep it, and the system's error number
// when there was one (0 otherwise), so that a screen can say the cause in its own language.
struct WriteFailure {
    std::string what;
    int code = 0;
    // What a refused set had staged for the one file it was asked to keep
    // (AtomicFileSet::keepIfRefused), read back before the staged files went; null otherwise.
    std::shared_ptr<const std::string> kept = nullptr;
};
// Told once of a write's outcome: none when the disk has it, else why not.
using WriteDone = std::function<void(const std::optional<WriteFailure>& failure)>;
// The failure that `error` (thrown by a write) describes.
WriteFailure writeFailureOf(const std::exception& error);

// Runs `step` on the flush line once everything handed to it before has run. A step that throws
// is told through reportFlushLineFailure. Nothing handed over before a step gives way to what is
// handed over after it: a step may rely on the writes before it being published.
void postToFlushLine(std::function<void()> step);

// How the line and the reads of pending files name a file: absolute and normalised, so that two
// spellings of one path are one file.
std::string fileKeyOf(const std::filesystem::path& path);

// A whole-file write (or a switch of a set of files, or a removal) handed to the line.
struct LineWrite {
    // Publishes it; throws what failed, leaving the files as they were.
    std::function<void()> run;
    // Lets it go unrun (what it staged, and this process's reading of it): a newer write of all
    // of its files came behind it. Called on the thread that handed the newer one over.
    std::function<void()> drop;
    // The files it replaces or removes whole.
    std::vector<std::filesystem::path> files;
    // Told of the outcome on the line. Without one, a failure is told through
    // reportFlushLineFailure.
    WriteDone done = nullptr;
};
// Hands `write` to the line, behind everything handed over before. A write that has not started
// gives way to it when `write` replaces all of its files and no step (postToFlushLine) lies
// between them: the older one is dropped, its waiters are told the newer one's outcome, and so
// what waits on the line is bounded by the files written, not by the number of saves.
void postWriteToFlushLine(LineWrite write);

// Blocks until everything handed to the flush line before the call has run (or has given way to
// a newer write of its files that has run); at once when nothing was. For whoever must see the
// files on disk as the writes left them (another process, the end of the run: main() calls it
// once the window has gone). Not on the flush line itself.
void waitForFileWrites();
// Threads blocked in waitForFileWrites that have looked at everything the line has finished so
// far and wait on: for tests that must know a thread waits for the line, and goes on waiting
// after the line's last step.
std::size_t threadsWaitingForFileWrites();

// A write the flush line could not finish, and that no writer hears of itself: the file keeps its
// content from before the write. Written to stderr, and told to the hook when one is set (any
// thread may set it; it is called on the flush line).
using FlushLineFailureHook = std::function<void(const WriteFailure& failure)>;
void setFlushLineFailureHook(FlushLineFailureHook hook);
void reportFlushLineFailure(const WriteFailure& failure);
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
// Steps and writes handed over and not yet run (the one running included), for tests and the
// benchmarks that count the backlog.
std::size_t flushLineBacklog();

}  // namespace korvalt
