#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/flush_line.h"
#include "base/seams/folders.h"

namespace korvalt {

// Files the program writes into folders the user chose: an exported package, a saved copy, a
// memorial pack in the downloads folder. The atomic writer's temporary file sits beside the
// target, in a folder no store of the program sweeps, so a process killed mid-write would leave
// it there for good. Each such write is therefore noted first in the program's own folder
// "korvalt/pending_writes" (the note names the target and stays locked while the write runs),
// and the note goes when the write has ended, whether it succeeded or not.

// Replaces `target` atomically (parent folders made), with the note around the write. Throws
// IoError. `done` is told the outcome as AtomicFileWriter::commit tells it: on a thread that
// keeps flushes off, by the flush line once the file is in place or refused; elsewhere a success
// before this returns. Without one, a refusal on the line is reported (reportFlushLineFailure).
void writeUserFolderFile(const Folders& folders, const std::filesystem::path& target,
                         std::string_view bytes, WriteDone done = {});

// At start-up: for every note whose writer has died, removes the temporary files of its target
// that no writer holds any more, then the note. Notes of writes still running (in another
// process of the program) are left alone. Never throws; gives the number of temporary files
// removed from the users' folders.
std::size_t sweepUnfinishedUserFolderWrites(const Folders& folders);

// The folder of the notes.
std::filesystem::path pendingUserWritesDirectory(const Folders& folders);

}  // namespace korvalt
