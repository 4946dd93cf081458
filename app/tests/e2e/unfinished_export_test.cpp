// An export into a folder the user chose, met by a second start of the program: a copy started
// while the export still writes leaves it alone, and once that export has died, the next start
// clears what it left in the user's folder.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/services/user_folder_writes.h"
#include "app/tests/e2e/e2e_window.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

// In the exporting child: stops it once the first piece of the package is in its temporary file.
void unfinishedExportStopAfterFirstPiece(AtomicWriteStep step, const fs::path&) {
    if (step == AtomicWriteStep::wrote) {
        ::raise(SIGSTOP);
    }
}

std::vector<std::string> unfinishedExportNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class UnfinishedExportTest : public E2eWindow {};

TEST_F(UnfinishedExportTest, ASecondStartLeavesARunningExportAloneAndTheNextClearsADeadOne) {
    const fs::path chosen = root() / "my exports";
    const fs::path target = chosen / "run.kvt";
    writeFileAtomically(chosen / "notes.txt", "the user's own");
    const std::string package(3 * kAtomicWritePieceBytes, 'k');

    // The first copy of the program, exporting: held inside the write of the package. What this
    // process wrote is on disk first, so the copy starts from it.
    waitForFileWrites();
    const pid_t exporter = ::fork();
    ASSERT_GE(exporter, 0);
    if (exporter == 0) {
        setAtomicWriteStepHook(&unfinishedExportStopAfterFirstPiece);
        try {
            writeUserFolderFile(folders(), target, package);
            waitForFileWrites();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(exporter, &status, WUNTRACED), exporter);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    const fs::path notes = pendingUserWritesDirectory(folders());
    const std::vector<std::string> noted = unfinishedExportNames(notes);
    ASSERT_EQ(noted.size(), 1u);
    const std::vector<std::string> writing = unfinishedExportNames(chosen);
    ASSERT_EQ(writing.size(), 2u);
    EXPECT_TRUE(writing[0].starts_with(".run.kvt.tmp-")) << writing[0];
    EXPECT_EQ(writing[1], "notes.txt");

    // A second copy starts meanwhile: the export's note and its temporary file stay.
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_EQ(unfinishedExportNames(notes), noted);
    EXPECT_EQ(unfinishedExportNames(chosen), writing);

    // The export dies; the next start removes what it left in the chosen folder, and its note.
    ::kill(exporter, SIGKILL);
    ASSERT_EQ(::waitpid(exporter, &status, 0), exporter);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_NO_FATAL_FAILURE(reopenWindow());
    EXPECT_EQ(unfinishedExportNames(chosen), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(unfinishedExportNames(notes), std::vector<std::string>{});
    EXPECT_EQ(readFileBytes(chosen / "notes.txt"), "the user's own");
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
