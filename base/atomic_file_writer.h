#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/flush_line.h"

namespace korvalt {

// The turn of one path's writers: taken by a writer when it starts, given back when it is done,
// by whichever thread that is (a write handed to the flush line gives it back as it goes there;
// one made on a thread of the window's work may end on another).
class PathTurn;

// Who may read a file the atomic writer creates.
enum class FileAccess {
    ordinary,   // 0644: the owner writes, everyone reads
    ownerOnly,  // 0600 from the moment the file exists: for secrets
};

// Replaces a whole file so that readers see either the old content or the new, never a mix:
// the bytes go to a temporary file ".<name>.tmp-XXXXXX" in the same folder, which is flushed
// to disk and then renamed over the target, and the folder is flushed after the rename so the
// new name survives a power cut. Until commit() nothing visible changes; a writer destroyed
// without commit() removes its temporary file. Writers of one path are serialised.
//
// On a thread that keeps flushes off (the window's, base/flush_line.h) commit() hands the flush,
// the rename and the folder's flush to the flush line and returns: this process reads the file as
// written from then on (base/pending_files.h), the disk has it once the line got to it, and the
// next writer of the path may start at once, its own commit lining up behind. A writer on any
// other thread starts once the writes of its path handed over before its turn are published.
//
// A writer holds an exclusive flock(2) on its temporary file from just after creating it until
// the rename is done. A process that dies mid-write (kill -9, a crash, a power cut) leaves the
// file behind with no lock on it, which is how removeStaleTemporaryFiles tells it from one
// being written right now, in this process or in another.
class AtomicFileWriter {
  public:
    // Creates the temporary file (and the target's folder when missing). Throws IoError.
    explicit AtomicFileWriter(std::filesystem::path target,
                              FileAccess access = FileAccess::ordinary);
    ~AtomicFileWriter();

    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Throws IoError.
    void write(std::string_view bytes);
    // Flushes the bytes written so far to disk without making them visible, so that a large file
    // can be synced on another thread while this one decides whether to commit (on a thread that
    // keeps flushes off, nothing: the commit's flush is the flush line's). The writer is not safe
    // for concurrent calls. Throws IoError.
    void sync();
    // Flushes, syncs and renames over the target. Throws IoError; the target is then unchanged.
    // Handed over to the flush line (see above), a failure there leaves the target unchanged and
    // is told to `done`, on the line, or through reportFlushLineFailure without one; `done` hears
    // a success there once the disk has it. Made here, `done` hears the success before this
    // returns (a failure here is thrown, not told).
    void commit(WriteDone done = {});

    const std::filesystem::path& temporaryPath() const { return tempPath_; }
    // The bytes are at the target, or handed to the flush line to be put there.
    bool committed() const { return committed_; }

  private:
    friend class AtomicFileSet;
    void discard() noexcept;
    // The flush line commits this writer later: later writers of the path need not wait.
    void releasePathLock();

    std::filesystem::path target_;
    std::filesystem::path tempPath_;
    std::shared_ptr<PathTurn> pathTurn_;
    bool holdsTurn_ = false;
    int fd_ = -1;
    FileAccess access_;
    bool committed_ = false;
};

// The steps of every write, in order, for tests that stop a process at a chosen one: `created`
// once the temporary file exists and is locked, `wrote` after each piece of bytes (at most
// kAtomicWritePieceBytes) has reached it, `synced` when they are on disk just before the rename,
// `renamed` once the target holds the new bytes.
enum class AtomicWriteStep { created, wrote, synced, renamed };

inline constexpr std::size_t kAtomicWritePieceBytes = 64 * 1024;

// A fault-injection seam for tests of what a refused write leaves: asked before each piece of a
// write's bytes is written (at once, on the writer's thread), before each flush of them and before
// the rename, on whichever thread makes them (the flush line's for a commit handed to it), it
// answers an errno to fail with (EIO, ENOSPC, ...), or 0 to go on.
enum class AtomicWriteFault { write, flush, rename };
using AtomicWriteFaultHook = int (*)(AtomicWriteFault point, const std::filesystem::path& target);
void setAtomicWriteFaultHook(AtomicWriteFaultHook hook);

// Some writer of this process holds the turn of `target`'s writes: one is writing it now. A
// write handed to the flush line holds none.
bool atomicWriteUnderWay(const std::filesystem::path& target);
// Writers of this process blocked until another gives the turn of their path back: for tests
// that must know a writer waits.
std::size_t writersWaitingForTheirTurn();

// Called at each step of every writer of this process, on the writer's thread (the flush
// line's for the steps of a commit handed to it); none by default. A fault-injection seam: a test's
// child process stops itself at a known step, so the kill -9 that follows lands exactly there.
using AtomicWriteStepHook = void (*)(AtomicWriteStep step, const std::filesystem::path& target);
void setAtomicWriteStepHook(AtomicWriteStepHook hook);
// Calls the hook, for writers built on this one that take steps of their own (a set of files
// reports `renamed` as each file moves into place or is removed at the switch).
void reachAtomicWriteStep(AtomicWriteStep step, const std::filesystem::path& target);

// Removes from `folder` (not its subfolders) the temporary files of this writer's pattern,
// ".<name>.tmp-XXXXXX", that no writer holds any more: left behind by a process that died
// before its commit. With `targetNames`, only the temporary files of those names are touched,
// for stores whose folder also holds other programs' files. A file some writer holds is never
// removed, whether that writer is in this process or another. Never throws; gives the number
// of files removed.
std::size_t removeStaleTemporaryFiles(const std::filesystem::path& folder,
                                      const std::vector<std::string>& targetNames = {});

// Whether `name` has the form of a temporary file of this writer, ".<target>.tmp-XXXXXX";
// `target` receives the name it was writing.
bool isTemporaryFileName(std::string_view name, std::string* target = nullptr);

// The whole file in one call. Throws IoError.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         FileAccess access = FileAccess::ordinary);

// The whole file's bytes as the writes asked so far leave it (base/pending_files.h); none when
// it is missing or unreadable.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

}  // namespace korvalt
