// An export killed mid-write (kill -9) at every step of its write, 300 times: once the program
// starts again, the folder the user chose holds no temporary file, and the package there, if
// any, is whole.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "app/services/user_folder_writes.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt::field_test {
namespace {

namespace fs = std::filesystem;

// The steps the atomic writer has reached in this (child) process, and the one to stop at.
int exportKillStepsSeen = 0;
int exportKillStopAt = 0;

void exportKillStopAtChosenStep(AtomicWriteStep, const fs::path&) {
    if (++exportKillStepsSeen == exportKillStopAt) {
        ::raise(SIGSTOP);
    }
}

std::vector<std::string> exportKillLeftovers(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name != "run.kvt" && name != "notes.txt") {
            out.push_back(name);
        }
    }
    return out;
}

class ExportKillTest : public FieldFixture {
  protected:
    ExportKillTest() { putStandardCatalogue(); }
};

TEST_F(ExportKillTest, KilledExportsLeaveNoTemporaryFileInTheChosenFolderAfterTheNextStart) {
    FieldController& c = open({.scenarioId = "S01"});
    // A map of 256 KiB that does not compress, so the package's write takes several pieces.
    std::mt19937 noise(7);
    std::string picture(256 * 1024, '\0');
    for (char& b : picture) {
        b = static_cast<char>(noise());
    }
    c.setBackgroundFile(writeImageFile(picture));
    c.session().scenario.stage = FieldStage::track;
    c.session().scenario.workMode = WorkMode::mapPlan;
    const std::string package = c.packKvtBytes();
    const fs::path chosen = fake.folders.root() / "my exports";
    const fs::path target = chosen / "run.kvt";
    fs::create_directories(chosen);
    writeFileAtomically(chosen / "notes.txt", "the user's own");

    // Export is tapped once, here: every child answers the same open save dialog with the
    // chosen file, so each writes the package packed at the tap.
    c.onExportKvt(false);
    ASSERT_EQ(fake.fileDialogs.requests().size(), 1u);

    // Runs the export's write in a child stopped at `stopAt`; gives whether it stopped.
    const auto exportInChild = [&](int stopAt) {
        const pid_t child = ::fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return false;
        }
        if (child == 0) {
            exportKillStopAt = stopAt;
            setAtomicWriteStepHook(&exportKillStopAtChosenStep);
            fake.fileDialogs.answerPath(target);
            ::_exit(exportKillStepsSeen > 0 && fs::exists(target) ? 0 : 1);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, WUNTRACED), child);
        if (WIFSTOPPED(status)) {
            ::kill(child, SIGKILL);
            EXPECT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            return true;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return false;
    };
    // The steps of one whole export.
    int steps = 0;
    {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setAtomicWriteStepHook(&exportKillStopAtChosenStep);
            fake.fileDialogs.answerPath(target);
            const ssize_t written =
                ::write(pipeFds[1], &exportKillStepsSeen, sizeof exportKillStepsSeen);
            ::_exit(written == sizeof exportKillStepsSeen ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(::read(pipeFds[0], &steps, sizeof steps), static_cast<ssize_t>(sizeof steps));
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
    }
    ASSERT_GE(steps, 4 + 3);  // created, a step a 64 KiB piece, synced, renamed
    // A whole package: of the size packed here (its entries' times may differ by the clock) and
    // readable with its map.
    const auto whole = [&](const std::string& bytes) {
        if (bytes.size() != package.size()) {
            return false;
        }
        try {
            return KvtExchange::unpack(bytes).imageBytes == picture;
        } catch (const std::exception&) {
            return false;
        }
    };
    ASSERT_TRUE(whole(readFileBytes(target).value_or("")));

    int kills = 0;
    int leftBeforeStart = 0;
    for (int attempt = 0; kills < 300 && attempt < 600 && !HasFailure(); ++attempt) {
        fs::remove(target);
        if (!exportInChild(1 + attempt % steps)) {
            continue;
        }
        ++kills;
        leftBeforeStart += static_cast<int>(exportKillLeftovers(chosen).size());
        // The next start of the program.
        sweepUnfinishedUserFolderWrites(fake.folders);
        ASSERT_EQ(exportKillLeftovers(chosen), std::vector<std::string>{}) << "kill " << kills;
        const auto now = readFileBytes(target);
        ASSERT_TRUE(!now || whole(*now)) << "kill " << kills << ": a torn package";
        ASSERT_TRUE(fs::is_empty(pendingUserWritesDirectory(fake.folders))) << "kill " << kills;
    }
    fake.fileDialogs.answerPath(std::nullopt);
    EXPECT_EQ(kills, 300);
    EXPECT_GT(leftBeforeStart, 200);  // the kills did land inside the write
    EXPECT_EQ(readFileBytes(chosen / "notes.txt"), "the user's own");
}

}  // namespace
}  // namespace korvalt::field_test
