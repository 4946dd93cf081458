#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file_writer.h"

namespace korvalt {

// Replaces several files as one unit, so that a reader after a crash finds either all of the old
// files or all of the new ones, never some of each. Each new file is written beside its target as
// ".<name>.next" (through AtomicFileWriter, so a staged file is whole or absent). commit() then
// writes the journal, a small file naming the staged files and the files to remove, with one
// atomic rename: that rename is the switch. Only then are the staged files moved over their
// targets and the removed files removed, and last the journal goes.
//
// A process killed before the journal exists leaves the old files untouched, and settleFileSet
// removes what it staged; one killed after leaves a journal, and settleFileSet finishes the moves.
// Every step of it can be repeated, so a kill during settling is settled the next time.
//
// While a set is staged and switched it holds an exclusive flock(2) on the journal's folder;
// settleFileSet leaves a folder alone while someone holds it, as the sweep of temporary files
// leaves a file alone while its writer lives.
//
// Committed on a thread that keeps flushes off (the window's, base/flush_line.h), the set hands
// the rest to the flush line: it takes the folder's lock, settles what a dead writer left, writes
// the staged files, the journal and the moves, in turn with every set and write handed over
// before. This process reads the members as switched from the commit on (base/pending_files.h);
// a failure there leaves the old set and is told to the commit's `done`. Committed on any other
// thread, the set is switched there, once the writes of its members handed over before are
// published, wherever it was staged: a set staged on the window's thread may be switched aside.
class AtomicFileSet {
  public:
    // Settles whatever a dead writer left under `journal` first. Throws IoError.
    AtomicFileSet(std::filesystem::path journal, std::vector<std::filesystem::path> members);
    // Removes the staged files of a set that was not committed.
    ~AtomicFileSet();

    AtomicFileSet(const AtomicFileSet&) = delete;
    AtomicFileSet& operator=(const AtomicFileSet&) = delete;

    // The writer of `target`'s new content; its commit is the set's. `target` must be a member.
    // Throws IoError.
    AtomicFileWriter& stage(const std::filesystem::path& target);
    void stageBytes(const std::filesystem::path& target, std::string_view bytes);
    // `target` goes at the switch (when it exists). Throws IoError.
    void remove(const std::filesystem::path& target);
    // What is staged for `target` so far, read back (from its temporary file, or from its staged
    // file once that is written); none when nothing is staged for it or it cannot be read.
    std::optional<std::string> stagedBytes(const std::filesystem::path& target) const;

    // When a switch handed to the flush line is refused, what was staged for `target` is read
    // back before the staged files go, and told with the failure (WriteFailure::kept), so that
    // the next set can write it again.
    void keepIfRefused(const std::filesystem::path& target);

    // Writes the staged files, switches to them and removes what is to be removed. Throws IoError;
    // before the journal is written the old files stay, after it the new ones are in place (a
    // failure to move one is finished by the next settleFileSet). `done` hears the outcome as
    // AtomicFileWriter::commit tells it: a switch handed to the flush line, there.
    void commit(WriteDone done = {});

  private:
    void requireMember(const std::filesystem::path& target) const;
    // Waits for the writes of the members handed over before, takes the folder's lock and settles
    // what a dead writer left. Throws IoError.
    void lockAndSettle();
    void handOver(WriteDone done);

    std::filesystem::path journal_;
    std::vector<std::filesystem::path> members_;
    int folderLock_ = -1;
    std::map<std::filesystem::path, std::unique_ptr<AtomicFileWriter>> staged_;
    std::vector<std::filesystem::path> removed_;
    std::optional<std::filesystem::path> keep_;
    bool committed_ = false;
};

// ".<name>.next" beside `target`: where a set stages its new content.
std::filesystem::path stagedFilePath(const std::filesystem::path& target);

// Finishes the switch a dead writer left half done under `journal` or, when it never reached
// the switch, removes what it staged, with the temporary files of the staged names. Only the
// files of `members` are touched, whatever the journal names. Leaves the folder alone while a
// live writer holds it. Never throws; true when something was finished or rolled back. On a
// thread that keeps flushes off, the moves are made here and the flush line flushes them and
// removes the journal.
bool settleFileSet(const std::filesystem::path& journal,
                   const std::vector<std::filesystem::path>& members);

}  // namespace korvalt
