#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace korvalt {

// Writes and removals handed to the flush line (base/flush_line.h) that it has not published
// yet. Until it has, every reader below reads a file as the last of them left it: from the
// written file still under its temporary name, or as gone. The line renames and removes
// those files under the same lock as readers look them up, so a reader never finds a name that
// has just moved.

using PendingTicket = std::uint64_t;

// The newest content of `target` lies in `content` until the flush line publishes it.
PendingTicket notePendingContent(const std::filesystem::path& target,
                                 const std::filesystem::path& content);
// `target` counts as gone until the flush line removes it.
PendingTicket notePendingRemoval(const std::filesystem::path& target);
// The write or removal is published, or given up (the file then reads as it lies on disk).
void endPending(PendingTicket ticket);

// rename(2) under the readers' lock, with the pending content that lay at `from` now read at
// `to`. 0, or the errno of the failure.
int renameNotingPending(const std::filesystem::path& from, const std::filesystem::path& to);
// unlink(2) under the readers' lock. 0 (a missing file too), or the errno of the failure.
int removeNotingPending(const std::filesystem::path& path);
// Blocks until no write or removal of these files handed over before is pending: a writer on
// another thread than the window's writes after them.
void waitUntilPublished(const std::vector<std::filesystem::path>& targets);
// Some write or removal of these files handed over is not published yet.
bool publicationPending(const std::vector<std::filesystem::path>& targets);
// Threads blocked in waitUntilPublished now: for tests that must know a writer waits.
std::size_t threadsWaitingForPublication();

// ---- Reading a file as the writes asked so far leave it -----------------------------------
// An open descriptor (O_RDONLY, O_CLOEXEC) of the file's newest content; -1 with errno set.
int openFileForReading(const std::filesystem::path& path);
// Reads the open descriptor `fd` to its end, handing what it reads to `block` up to `blockBytes`
// at a time. 0, or the errno of a failed read; throws what `block` throws.
int readInBlocks(int fd, std::size_t blockBytes,
                 const std::function<void(std::string_view block)>& block);
// A file, folder or other entry is there.
bool fileExists(const std::filesystem::path& path);
// The size of a regular file; none when it is missing or not a regular file.
std::optional<std::uintmax_t> regularFileSize(const std::filesystem::path& path);
// An open descriptor for appending (O_RDWR | O_APPEND | O_CREAT, 0644) to the file's newest
// content, so an append never lands in a file a pending write is about to replace; -1 with
// errno (EBUSY while the file's removal is pending).
int openFileForAppending(const std::filesystem::path& path);

// Removes a file in turn with the writes asked before it: on a thread that keeps flushes off,
// by the flush line (the file reads as gone at once), elsewhere here and now. A missing file is
// no failure; true unless the removal failed here.
bool removeFileInTurn(const std::filesystem::path& path);

}  // namespace korvalt
