#include "base/atomic_file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/errors.h"
#include "base/seams/folders.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;

std::size_t filesIn(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFileWriterTest, ReplacesTheWholeFile) {
    TempFolders folders;
    const fs::path target = folders.documents() / "korvalt" / "session.json";
    writeFileAtomically(target, "first");
    writeFileAtomically(target, "second, longer");
    EXPECT_EQ(readFileBytes(target), "second, longer");
    EXPECT_EQ(filesIn(target.parent_path()), 1u);
}

TEST(AtomicFileWriterTest, AFailureHalfwayLeavesTheEarlierFileAndNoTemporaryFile) {
    TempFolders folders;
    const fs::path target = folders.documents() / "session.json";
    writeFileAtomically(target, "the user's work");
    fs::path temporary;
    try {
        AtomicFileWriter writer(target);
        temporary = writer.temporaryPath();
        writer.write("half of the new ");
        EXPECT_TRUE(fs::exists(temporary));
        throw std::runtime_error("the producer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(readFileBytes(target), "the user's work");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(filesIn(folders.documents()), 1u);
}

TEST(AtomicFileWriterTest, AFailedRenameKeepsTheTargetAndCleansUp) {
    TempFolders folders;
    // A folder in the way of the target makes the final rename fail.
    const fs::path target = folders.documents() / "blocked";
    fs::create_directories(target / "child");
    EXPECT_THROW(writeFileAtomically(target, "bytes"), IoError);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(filesIn(folders.documents()), 1u);
}

// A write the file system refuses (here a file-size limit, as a full disk would) says which file
// the user asked for: the temporary file beside it is hidden and means nothing to them.
TEST(AtomicFileWriterTest, ARefusedWriteNamesTheTargetNotTheTemporaryFile) {
    TempFolders folders;
    const fs::path target = folders.documents() / "run.kvt";
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        writeFileAtomically(target, std::string(4096, 'x'));
    } catch (const IoError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(message.empty()) << "the write past the limit went through";
    EXPECT_EQ(message.rfind("Cannot write " + target.string() + ": ", 0), 0u) << message;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(filesIn(folders.documents()), 0u);
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(AtomicFileWriterTest, OwnerOnlyFilesAreNeverReadableByOthers) {
    TempFolders folders;
    const fs::path secret = folders.documents() / "tokens.json";
    {
        AtomicFileWriter writer(secret, FileAccess::ownerOnly);
        EXPECT_EQ(modeOf(writer.temporaryPath()), 0600u);  // before any byte is written
        writer.write("{}");
        writer.commit();
    }
    EXPECT_EQ(modeOf(secret), 0600u);
    writeFileAtomically(secret, "{\"a\":1}", FileAccess::ownerOnly);
    EXPECT_EQ(modeOf(secret), 0600u);

    const fs::path plain = folders.documents() / "plain.json";
    writeFileAtomically(plain, "{}");
    EXPECT_EQ(modeOf(plain), 0644u);
}

TEST(AtomicFileWriterTest, TemporaryFileNamesAreRecognisedByTheWritersPattern) {
    struct Case {
        const char* name;
        bool temporary;
        const char* target;
    };
    const Case cases[] = {
        {".session.json.tmp-a1B2c3", true, "session.json"},
        {".index.json.tmp-XXXXXX", true, "index.json"},
        {"..tmp-a1B2c3", false, ""},             // no target name
        {"session.json.tmp-a1B2c3", false, ""},  // no leading dot
        {".session.json.tmp-a1B2c", false, ""},  // five random characters
        {".session.json.tmp-a1B2c3.bak", false, ""},
        {".session.json.tmp-a1B2_3", false, ""},  // not mkstemp's alphabet
        {".session.json.tmpXa1B2c3", false, ""},
    };
    for (const auto& c : cases) {
        std::string target;
        EXPECT_EQ(isTemporaryFileName(c.name, &target), c.temporary) << c.name;
        EXPECT_EQ(target, c.target) << c.name;
    }
}

// A temporary file as a killed writer leaves it: the pattern's name and no lock on it.
void leaveAbandoned(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "half of a write";
}

TEST(AtomicFileWriterTest, ASweepRemovesOnlyAbandonedTemporaryFilesOfThatFolder) {
    TempFolders folders;
    const fs::path dir = folders.documents() / "store";
    const fs::path target = dir / "a.json";
    writeFileAtomically(target, "old");
    AtomicFileWriter live(target);
    live.write("new");

    leaveAbandoned(dir / ".a.json.tmp-Ab12Cd");
    leaveAbandoned(dir / ".b.json.tmp-Zz9Yy8");
    const std::vector<std::string> kept = {"notes.txt", "a.json.tmp-Ab12Cd", ".a.json.tmp-Ab12C",
                                           ".a.json.tmp-Ab12Cd.bak"};
    for (const auto& name : kept) {
        leaveAbandoned(dir / name);
    }
    leaveAbandoned(dir / "sub" / ".a.json.tmp-Ab12Cd");
    fs::create_directories(dir / ".d.json.tmp-Qq1Qq1");
    leaveAbandoned(folders.documents() / "outside.json");
    fs::create_symlink(folders.documents() / "outside.json", dir / ".l.json.tmp-Ss1Ss1");

    // Restricted to one target's name, the other target's leftover stays.
    EXPECT_EQ(removeStaleTemporaryFiles(dir, {"a.json"}), 1u);
    EXPECT_TRUE(fs::exists(dir / ".b.json.tmp-Zz9Yy8"));
    EXPECT_EQ(removeStaleTemporaryFiles(dir), 1u);
    EXPECT_FALSE(fs::exists(dir / ".b.json.tmp-Zz9Yy8"));

    for (const auto& name : kept) {
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
    EXPECT_TRUE(fs::exists(dir / "sub" / ".a.json.tmp-Ab12Cd"));
    EXPECT_TRUE(fs::is_directory(dir / ".d.json.tmp-Qq1Qq1"));
    EXPECT_TRUE(fs::is_symlink(dir / ".l.json.tmp-Ss1Ss1"));
    EXPECT_EQ(readFileBytes(folders.documents() / "outside.json"), "half of a write");
    // The write in progress was left alone and still lands.
    EXPECT_TRUE(fs::exists(live.temporaryPath()));
    live.commit();
    EXPECT_EQ(readFileBytes(target), "new");
    EXPECT_EQ(removeStaleTemporaryFiles(folders.documents() / "missing"), 0u);
}

TEST(AtomicFileWriterTest, AWriteInAnotherProcessIsKeptUntilThatProcessDies) {
    TempFolders folders;
    const fs::path target = folders.documents() / "session.json";
    writeFileAtomically(target, "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            AtomicFileWriter writer(target);
            writer.write("new, never committed");
            const char one = '1';
            [[maybe_unused]] const auto n = ::write(ready[1], &one, 1);
            for (;;) {
                ::pause();
            }
        } catch (...) {
            ::_exit(1);
        }
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_EQ(removeStaleTemporaryFiles(folders.documents()), 0u);
    EXPECT_EQ(filesIn(folders.documents()), 2u);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(removeStaleTemporaryFiles(folders.documents()), 1u);
    EXPECT_EQ(filesIn(folders.documents()), 1u);
    EXPECT_EQ(readFileBytes(target), "old");
}

TEST(AtomicFileWriterTest, SweepsRunningBesideWritersNeverBreakACommit) {
    TempFolders folders;
    const fs::path dir = folders.documents();
    std::atomic<bool> writing{true};
    std::thread sweeper([&] {
        while (writing) {
            removeStaleTemporaryFiles(dir);
        }
    });
    int failures = 0;
    for (int i = 0; i < 60; ++i) {
        try {
            writeFileAtomically(dir / (i % 2 ? "a.json" : "b.json"), std::to_string(i));
        } catch (const IoError&) {
            ++failures;
        }
    }
    writing = false;
    sweeper.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(readFileBytes(dir / "a.json"), "59");
    EXPECT_EQ(filesIn(dir), 2u);
}

// Writers of one path take turns: a second writer waits while the first holds the turn, and is
// woken and takes it once the first gives it back, here on another thread than the one that took
// it. A writer never woken would wait for ever; the bound only turns that into a failure, and a
// woken one meets it only if it stays unscheduled for a minute.
TEST(AtomicFileWriterTest, AWriterWaitsForItsPathsTurnAndTakesItWhenGivenBack) {
    TempFolders folders;
    const fs::path target = folders.documents() / "session.json";
    struct Second {
        std::mutex mutex;
        std::condition_variable changed;
        // Its turn taken and its temporary file made.
        bool began = false;
    };
    auto second = std::make_shared<Second>();
    const auto began = [&second] {
        const std::lock_guard lock(second->mutex);
        return second->began;
    };
    auto first = std::make_unique<AtomicFileWriter>(target);
    first->write("first");
    std::thread secondWriter([second, target] {
        AtomicFileWriter writer(target);
        {
            const std::lock_guard lock(second->mutex);
            second->began = true;
        }
        second->changed.notify_all();
        writer.write("second");
        writer.commit();
    });
    while (!began() && writersWaitingForTheirTurn() == 0) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(began()) << "a second writer of the path began while the first held its turn";
    std::thread([&first] { first->commit(); }).join();
    bool woken = false;
    {
        std::unique_lock lock(second->mutex);
        woken = second->changed.wait_for(lock, std::chrono::minutes(1),
                                         [&second] { return second->began; });
    }
    if (!woken) {
        // It holds what it uses; it waits on alone.
        secondWriter.detach();
        FAIL() << "the writer waiting for the path's turn was not woken when it was given back";
    }
    secondWriter.join();
    EXPECT_EQ(readFileBytes(target), "second");
    EXPECT_EQ(writersWaitingForTheirTurn(), 0u);
}

TEST(AtomicFileWriterTest, MissingFileReadsAsNone) {
    TempFolders folders;
    EXPECT_FALSE(readFileBytes(folders.documents() / "nothing").has_value());
}

}  // namespace
}  // namespace korvalt
