#include "base/flush_line.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file_set.h"
#include "base/atomic_file_writer.h"
#include "base/pending_files.h"
#include "base/reverse_line_reader.h"
#include "base/seams/folders.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;

// Runs `work` on a thread of its own that keeps flushes off, as the window's does.
void onWindowThread(const std::function<void()>& work) {
    std::thread([&] {
        keepFlushesOffThisThread();
        work();
    }).join();
}

// The file as it lies on disk, read around the program's readers; none when it is missing.
std::optional<std::string> onDisk(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What a reader should find, printed as text when it does not.
std::optional<std::string> text(const char* bytes) {
    return std::string(bytes);
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        out.push_back(it->path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string readAll(int fd) {
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

struct FlushLineTest : ::testing::Test {
    TempFolders folders;
    fs::path dir = folders.documents() / "files";
    fs::path file = dir / "a.txt";

    FlushLineTest() { writeFileAtomically(file, "old\n"); }
    ~FlushLineTest() override { waitForFileWrites(); }
};

// Every reader of the program, while the write (or removal) waits on the line: each sees it as
// done, the disk does not have it yet, and the window's thread flushed nothing.
TEST_F(FlushLineTest, AWriteOrRemovalHandedOverReadsAsDoneUntilTheLinePutsItOnDisk) {
    const std::uint64_t stray = flushesOnKeptOffThreads();
    const fs::path gone = dir / "gone.txt";
    writeFileAtomically(gone, "here");
    {
        const FlushLineHold hold;
        onWindowThread([&] {
            writeFileAtomically(file, "old\nnew\n");
            removeFileInTurn(gone);
        });
        EXPECT_EQ(readFileBytes(file), text("old\nnew\n"));
        EXPECT_TRUE(fileExists(file));
        EXPECT_EQ(regularFileSize(file), 8u);
        EXPECT_EQ(readAll(openFileForReading(file)), "old\nnew\n");
        ReverseLineReader lines(file);
        EXPECT_EQ(lines.previousLine(), "new");
        EXPECT_EQ(readFileBytes(gone), std::nullopt);
        EXPECT_FALSE(fileExists(gone));
        EXPECT_EQ(regularFileSize(gone), std::nullopt);

        EXPECT_EQ(onDisk(file), text("old\n"));
        EXPECT_EQ(onDisk(gone), text("here"));
    }
    waitForFileWrites();
    EXPECT_EQ(onDisk(file), text("old\nnew\n"));
    EXPECT_EQ(onDisk(gone), std::nullopt);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(flushesOnKeptOffThreads(), stray);
}

// The window's writes of one file land in the order asked, and a writer on another thread that
// starts after them lands after them, however long the line takes.
TEST_F(FlushLineTest, WritesOfOneFileLandInTheOrderAskedWhateverThreadAsks) {
    std::thread later;
    {
        const FlushLineHold hold;
        onWindowThread([&] {
            writeFileAtomically(file, "first");
            writeFileAtomically(file, "second");
        });
        EXPECT_EQ(readFileBytes(file), text("second"));
        // Asked after them on a thread that flushes itself: it waits for them.
        later = std::thread([&] { writeFileAtomically(file, "third"); });
    }
    later.join();
    waitForFileWrites();
    EXPECT_EQ(onDisk(file), text("third"));
    EXPECT_EQ(readFileBytes(file), text("third"));
}

// A set staged on the window's thread is switched by the line: this process reads it switched
// at once, the disk keeps the old set until then, and no staged file is left after.
TEST_F(FlushLineTest, ASetHandedOverReadsSwitchedAndLandsWhole) {
    const fs::path b = dir / "b.txt";
    const fs::path journal = dir / ".switch";
    writeFileAtomically(b, "old b");
    {
        const FlushLineHold hold;
        onWindowThread([&] {
            AtomicFileSet set(journal, {file, b});
            set.stageBytes(file, "new a");
            set.remove(b);
            set.commit();
        });
        EXPECT_EQ(readFileBytes(file), text("new a"));
        EXPECT_FALSE(fileExists(b));
        EXPECT_EQ(onDisk(file), text("old\n"));
        EXPECT_EQ(onDisk(b), text("old b"));
    }
    waitForFileWrites();
    EXPECT_EQ(onDisk(file), text("new a"));
    EXPECT_EQ(onDisk(b), std::nullopt);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"a.txt"});
}

// An append lands in the newest content of the file, so a rewrite still waiting on the line
// does not take it away.
TEST_F(FlushLineTest, AnAppendGoesIntoAWriteStillWaitingOnTheLine) {
    {
        const FlushLineHold hold;
        onWindowThread([&] { writeFileAtomically(file, "rewritten\n"); });
        const int fd = openFileForAppending(file);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "appended\n", 9), 9);
        ::close(fd);
    }
    waitForFileWrites();
    EXPECT_EQ(onDisk(file), text("rewritten\nappended\n"));
}

// A write the line cannot finish is told, and the file reads as it lies, the old content.
TEST_F(FlushLineTest, AWriteTheLineCannotFinishIsToldAndLeavesTheOldFile) {
    std::vector<std::string> told;
    std::mutex toldMutex;
    setFlushLineFailureHook([&](const std::string& what) {
        const std::lock_guard lock(toldMutex);
        told.push_back(what);
    });
    const fs::path elsewhere = folders.documents() / "elsewhere";
    const fs::path lost = elsewhere / "lost.txt";
    {
        const FlushLineHold hold;
        onWindowThread([&] { writeFileAtomically(lost, "never"); });
        EXPECT_EQ(readFileBytes(lost), text("never"));
        fs::remove_all(elsewhere);
    }
    waitForFileWrites();
    setFlushLineFailureHook({});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("Cannot replace " + lost.string()), std::string::npos) << told[0];
    EXPECT_FALSE(fileExists(lost));
    EXPECT_EQ(readFileBytes(lost), std::nullopt);
}

// A child that keeps flushes off on its main thread, as the program does, hands a set to the
// line and is killed at each step of its writes in turn, on either thread: the set is then
// wholly old or wholly new once settled, and nothing staged is left.
TEST_F(FlushLineTest, AKillAtAnyStepOfAHandedOverSetLeavesTheOldSetOrTheNew) {
    const fs::path b = dir / "b.txt";
    const fs::path journal = dir / ".switch";
    writeFileAtomically(b, "old b");
    waitForFileWrites();
    static int stepsSeen = 0;
    static int killAt = 0;
    int kills = 0;
    int newSets = 0;
    for (killAt = 1; killAt < 40; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            stepsSeen = 0;
            setAtomicWriteStepHook([](AtomicWriteStep, const fs::path&) {
                if (++stepsSeen == killAt) {
                    ::raise(SIGKILL);
                }
            });
            keepFlushesOffThisThread();
            AtomicFileSet set(journal, {file, b});
            set.stageBytes(file, "new a");
            set.stageBytes(b, "new b");
            set.commit();
            waitForFileWrites();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        settleFileSet(journal, {file, b});
        using Set = std::pair<std::optional<std::string>, std::optional<std::string>>;
        const Set now{onDisk(file), onDisk(b)};
        const bool wasNew = now == Set{"new a", "new b"};
        EXPECT_TRUE(wasNew || now == Set("old\n", "old b"));
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
        if (!killed) {
            EXPECT_TRUE(wasNew);
            break;
        }
        ++kills;
        newSets += wasNew ? 1 : 0;
        writeFileAtomically(file, "old\n");
        writeFileAtomically(b, "old b");
        waitForFileWrites();
    }
    // Kills landed before the switch and after it.
    EXPECT_GT(kills, 6);
    EXPECT_GT(newSets, 0);
    EXPECT_LT(newSets, kills);
}

}  // namespace
}  // namespace korvalt
