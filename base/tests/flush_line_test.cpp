#include "base/flush_line.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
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
    setFlushLineFailureHook([&](const WriteFailure& failure) {
        const std::lock_guard lock(toldMutex);
        told.push_back(failure.what);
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

// A child forked while the parent's line waits for work (the kill tests' writers are such
// children) has no line thread of its own until it hands something over; its line must then run
// every write handed to it, however many, though the parent's line thread, which the child does
// not have, was waiting when the child was made. The child dies by the alarm when it hangs.
TEST_F(FlushLineTest, AChildForkedWhileTheLineWaitsRunsItsOwnLine) {
    // The line's state at the fork differs with what the parent handed over before it.
    for (int parentWrites = 1; parentWrites <= 6; ++parentWrites) {
        SCOPED_TRACE(std::to_string(parentWrites) + " writes by the parent");
        for (int i = 0; i < parentWrites; ++i) {
            onWindowThread([&] { writeFileAtomically(file, "parent's\n"); });
            waitForFileWrites();
        }
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Far beyond twenty small writes' time: only a hang meets it.
            ::alarm(30);
            keepFlushesOffThisThread();
            for (int i = 0; i < 20; ++i) {
                writeFileAtomically(file, "child's " + std::to_string(i) + "\n");
                waitForFileWrites();
            }
            ::_exit(onDisk(file) == "child's 19\n" ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_FALSE(WIFSIGNALED(status)) << "the child hung on its line (signal "
                                          << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the child's writes did not land";
    }
}

// ---- The line's order, its outcomes and what gives way ---------------------------------------

// What the line did, in its order: steps and the outcomes told to writers both run there.
struct LineLog {
    std::mutex mutex;
    std::vector<std::string> events;
    void add(std::string event) {
        const std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> taken() {
        const std::lock_guard lock(mutex);
        return events;
    }
};

WriteDone logged(LineLog& log, std::string name) {
    return [&log, name](const std::optional<WriteFailure>& failure) {
        log.add(name + (failure ? " refused" : " written"));
    };
}

void writeTold(const fs::path& target, std::string_view bytes, WriteDone done) {
    AtomicFileWriter writer(target);
    writer.write(bytes);
    writer.commit(std::move(done));
}

std::size_t temporaryFilesIn(const fs::path& folder) {
    std::size_t count = 0;
    for (const std::string& name : namesIn(folder)) {
        count += isTemporaryFileName(name) || name.ends_with(".next") ? 1 : 0;
    }
    return count;
}

// Steps and writes of different files run oldest first, whatever was held back meanwhile, and a
// writer hears its outcome in that order.
TEST_F(FlushLineTest, TheLineRunsWhatItIsHandedInTheOrderHanded) {
    LineLog log;
    {
        const FlushLineHold hold;
        onWindowThread([&] {
            postToFlushLine([&] { log.add("step 1"); });
            writeTold(dir / "x.txt", "x", logged(log, "x"));
            postToFlushLine([&] { log.add("step 2"); });
            writeTold(dir / "y.txt", "y", logged(log, "y"));
            removeFileInTurn(dir / "x.txt");
            postToFlushLine([&] { log.add("step 3"); });
        });
    }
    waitForFileWrites();
    EXPECT_EQ(log.taken(),
              (std::vector<std::string>{"step 1", "x written", "step 2", "y written", "step 3"}));
    EXPECT_EQ(onDisk(dir / "x.txt"), std::nullopt);
    EXPECT_EQ(onDisk(dir / "y.txt"), text("y"));
}

// A write not yet started gives way to a newer write of all of its files: one is flushed, its
// waiters hear that one's outcome, and the backlog is one write a file however many saves came.
// A step between them, or a newer write of only some of the files, keeps the older one.
struct GivingWayCase {
    const char* name;
    std::function<void(const fs::path& a, const fs::path& b, LineLog& log)> asked;
    std::size_t backlog;
    // Files staged or written and not yet published.
    std::size_t waiting;
    std::vector<std::string> told;
    const char* a;
    const char* b;
};

// A failing case is named, not dumped as bytes.
void PrintTo(const GivingWayCase& c, std::ostream* os) {
    *os << c.name;
}

class LineGivingWayTest : public FlushLineTest,
                          public ::testing::WithParamInterface<GivingWayCase> {};

void switchTold(const fs::path& journal, const std::vector<std::pair<fs::path, std::string>>& files,
                WriteDone done) {
    std::vector<fs::path> members;
    for (const auto& [file, bytes] : files) {
        members.push_back(file);
    }
    AtomicFileSet set(journal, members);
    for (const auto& [file, bytes] : files) {
        set.stageBytes(file, bytes);
    }
    set.commit(std::move(done));
}

TEST_P(LineGivingWayTest, AWriteNotStartedGivesWayToANewerWriteOfAllItsFiles) {
    const GivingWayCase& c = GetParam();
    const fs::path a = file;
    const fs::path b = dir / "b.txt";
    writeFileAtomically(b, "old b");
    LineLog log;
    {
        const FlushLineHold hold;
        onWindowThread([&] { c.asked(a, b, log); });
        EXPECT_EQ(flushLineBacklog(), c.backlog);
        EXPECT_EQ(temporaryFilesIn(dir), c.waiting);
        EXPECT_EQ(readFileBytes(a), text(c.a));
        EXPECT_EQ(readFileBytes(b), text(c.b));
    }
    waitForFileWrites();
    EXPECT_EQ(log.taken(), c.told);
    EXPECT_EQ(onDisk(a), text(c.a));
    EXPECT_EQ(onDisk(b), text(c.b));
    // Nothing given way leaves a note behind: this process reads the files as they lie.
    EXPECT_EQ(readFileBytes(a), text(c.a));
    EXPECT_EQ(readFileBytes(b), text(c.b));
    EXPECT_EQ(temporaryFilesIn(dir), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineGivingWayTest,
    ::testing::Values(
        GivingWayCase{"ThreeSavesOfOneFile",
                      [](const fs::path& a, const fs::path&, LineLog& log) {
                          writeTold(a, "1", logged(log, "1"));
                          writeTold(a, "2", logged(log, "2"));
                          writeTold(a, "3", logged(log, "3"));
                      },
                      1,
                      1,
                      {"1 written", "2 written", "3 written"},
                      "3",
                      "old b"},
        GivingWayCase{"AStepBetweenKeepsTheOlder",
                      [](const fs::path& a, const fs::path&, LineLog& log) {
                          writeTold(a, "1", logged(log, "1"));
                          postToFlushLine([&log] { log.add("step"); });
                          writeTold(a, "2", logged(log, "2"));
                      },
                      3,
                      2,
                      {"1 written", "step", "2 written"},
                      "2",
                      "old b"},
        GivingWayCase{"AnotherFileBetweenLetsItPass",
                      [](const fs::path& a, const fs::path& b, LineLog& log) {
                          writeTold(a, "1", logged(log, "1"));
                          writeTold(b, "b", logged(log, "b"));
                          writeTold(a, "2", logged(log, "2"));
                      },
                      2,
                      2,
                      {"b written", "1 written", "2 written"},
                      "2",
                      "b"},
        GivingWayCase{"ARemovalGivesWayToANewerWrite",
                      [](const fs::path& a, const fs::path&, LineLog& log) {
                          removeFileInTurn(a);
                          writeTold(a, "2", logged(log, "2"));
                      },
                      1,
                      1,
                      {"2 written"},
                      "2",
                      "old b"},
        GivingWayCase{"ASetGivesWayToANewerSetOfItsFiles",
                      [](const fs::path& a, const fs::path& b, LineLog& log) {
                          const fs::path journal = a.parent_path() / ".switch";
                          switchTold(journal, {{a, "1a"}, {b, "1b"}}, logged(log, "set 1"));
                          switchTold(journal, {{a, "2a"}, {b, "2b"}}, logged(log, "set 2"));
                      },
                      1,
                      2,
                      {"set 1 written", "set 2 written"},
                      "2a",
                      "2b"},
        GivingWayCase{
            "ASetStaysBeforeAWriteOfOnlyOneOfItsFiles",
            [](const fs::path& a, const fs::path& b, LineLog& log) {
                switchTold(a.parent_path() / ".switch", {{a, "1a"}, {b, "1b"}}, logged(log, "set"));
                writeTold(a, "2a", logged(log, "a"));
            },
            2,
            3,
            {"set written", "a written"},
            "2a",
            "1b"}),
    [](const ::testing::TestParamInfo<GivingWayCase>& info) { return info.param.name; });

// A write that takes an older one's place keeps that one's waiters in their place: a thread that
// waits for the line since before the newer write came goes on once the newer is on disk, not as
// soon as the line has run what lay before the one that gave way.
TEST_F(FlushLineTest, AWaiterOfAWriteThatGaveWayGoesOnOnceTheNewerIsOnDisk) {
    // Taken by the step before the writes, on the line: once it has run, the line wakes its
    // waiters and then starts nothing more.
    std::optional<FlushLineHold> afterTheStep;
    std::atomic<bool> wentOn = false;
    std::optional<std::string> onDiskThen;
    std::thread waiter;
    {
        const FlushLineHold hold;
        onWindowThread([&] {
            postToFlushLine([&] { afterTheStep.emplace(); });
            writeFileAtomically(file, "older");
        });
        waiter = std::thread([&] {
            waitForFileWrites();
            onDiskThen = onDisk(file);
            wentOn = true;
        });
        while (threadsWaitingForFileWrites() == 0) {
            std::this_thread::yield();
        }
        onWindowThread([&] { writeFileAtomically(file, "newer"); });
        EXPECT_EQ(flushLineBacklog(), 2u) << "the older write did not give way";
    }
    // The step has run, and the waiter has looked at the line since: it went on, or waits on.
    while (flushLineBacklog() != 1) {
        std::this_thread::yield();
    }
    while (!wentOn && threadsWaitingForFileWrites() == 0) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(wentOn) << "the waiter went on while the write that took its write's place "
                            "was still on the line";
    afterTheStep.reset();
    waiter.join();
    EXPECT_EQ(onDiskThen, text("newer"));
}

// The fault a test asks of the writers: errno `faultCode` at `faultPoint` for files named
// `faultName` (a staged file's name included).
AtomicWriteFault faultPoint = AtomicWriteFault::flush;
int faultCode = 0;
std::string faultName;
int plantedFault(AtomicWriteFault point, const fs::path& target) {
    const std::string name = target.filename().string();
    const bool named = name == faultName || name == "." + faultName + ".next";
    return point == faultPoint && named ? faultCode : 0;
}

struct PlantedFault {
    PlantedFault(AtomicWriteFault point, int code, std::string name) {
        faultPoint = point;
        faultCode = code;
        faultName = std::move(name);
        setAtomicWriteFaultHook(&plantedFault);
    }
    ~PlantedFault() { setAtomicWriteFaultHook(nullptr); }
};

// A write or set the disk refuses on the line is told to its writer with the system's error, not
// as a failure nobody heard; the files then read as they lie, the old ones, and a refused set
// hands back what it staged for the file it was asked to keep.
TEST_F(FlushLineTest, ARefusalOnTheLineIsToldToItsWriterWithTheCause) {
    std::vector<std::string> unheard;
    std::mutex unheardMutex;
    setFlushLineFailureHook([&](const WriteFailure& failure) {
        const std::lock_guard lock(unheardMutex);
        unheard.push_back(failure.what);
    });
    const fs::path b = dir / "b.txt";
    writeFileAtomically(b, "old b");
    std::optional<WriteFailure> fileOutcome;
    std::optional<WriteFailure> setOutcome;
    {
        const PlantedFault eio(AtomicWriteFault::flush, EIO, "a.txt");
        {
            const FlushLineHold hold;
            onWindowThread([&] {
                writeTold(file, "refused",
                          [&](const std::optional<WriteFailure>& f) { fileOutcome = f; });
            });
            EXPECT_EQ(readFileBytes(file), text("refused"));
        }
        waitForFileWrites();
    }
    {
        const PlantedFault enospc(AtomicWriteFault::rename, ENOSPC, "b.txt");
        onWindowThread([&] {
            AtomicFileSet set(dir / ".switch", {file, b});
            set.stageBytes(file, "new a");
            set.stageBytes(b, "new b");
            set.keepIfRefused(b);
            set.commit([&](const std::optional<WriteFailure>& f) { setOutcome = f; });
        });
        waitForFileWrites();
    }
    setFlushLineFailureHook({});
    ASSERT_TRUE(fileOutcome.has_value());
    EXPECT_EQ(fileOutcome->code, EIO);
    EXPECT_NE(fileOutcome->what.find("Cannot flush " + file.string()), std::string::npos)
        << fileOutcome->what;
    ASSERT_TRUE(setOutcome.has_value());
    EXPECT_EQ(setOutcome->code, ENOSPC);
    ASSERT_NE(setOutcome->kept, nullptr);
    EXPECT_EQ(*setOutcome->kept, "new b");
    EXPECT_TRUE(unheard.empty()) << unheard.front();
    EXPECT_EQ(readFileBytes(file), text("old\n"));
    EXPECT_EQ(readFileBytes(b), text("old b"));
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// ---- What must wait for the window's writes, and what must not -----------------------------

// Spins until `finished` is set or some thread waits for the window's writes to be published:
// either way the other thread has made its choice, and the line may go on.
void untilFinishedOrWaiting(const std::atomic<bool>& finished) {
    while (!finished && threadsWaitingForPublication() == 0) {
        std::this_thread::yield();
    }
}

// A set switched aside (staged there, or staged on the window's thread and switched aside)
// waits for the window's set of the same files still on the line: the newer set lands last.
TEST_F(FlushLineTest, ASetSwitchedAsideWaitsForTheWindowsSetOfItsFiles) {
    const fs::path b = dir / "b.txt";
    const fs::path journal = dir / ".switch";
    for (const bool stagedOnTheWindowsThread : {false, true}) {
        SCOPED_TRACE(stagedOnTheWindowsThread ? "staged on the window's thread" : "staged aside");
        std::unique_ptr<AtomicFileSet> staged;
        std::atomic<bool> finished = false;
        std::thread aside;
        {
            const FlushLineHold hold;
            onWindowThread([&] {
                switchTold(journal, {{file, "window a"}, {b, "window b"}}, {});
                if (stagedOnTheWindowsThread) {
                    staged = std::make_unique<AtomicFileSet>(journal, std::vector{file, b});
                    staged->stageBytes(file, "aside a");
                    staged->stageBytes(b, "aside b");
                }
            });
            aside = std::thread([&] {
                if (!staged) {
                    staged = std::make_unique<AtomicFileSet>(journal, std::vector{file, b});
                    staged->stageBytes(file, "aside a");
                    staged->stageBytes(b, "aside b");
                }
                staged->commit();
                // Its folder's lock goes with it.
                staged.reset();
                finished = true;
            });
            untilFinishedOrWaiting(finished);
        }
        aside.join();
        waitForFileWrites();
        EXPECT_EQ(onDisk(file), text("aside a"));
        EXPECT_EQ(onDisk(b), text("aside b"));
    }
}

// A single file written off the window's thread waits for the window's write of it still on the
// line, so that the older never lands over the newer: one handed over before the writer aside
// began, and one handed over while that writer waited for the path's turn, which the window's
// writer held.
TEST_F(FlushLineTest, AWriteAsideWaitsForTheWindowsWriteOfTheFile) {
    for (const bool whileItWaitedForTheTurn : {false, true}) {
        SCOPED_TRACE(whileItWaitedForTheTurn ? "handed over while it waited for the turn"
                                             : "handed over before it began");
        std::atomic<bool> finished = false;
        std::thread aside;
        {
            const FlushLineHold hold;
            const auto writeAside = [&] {
                aside = std::thread([&] {
                    writeFileAtomically(file, "aside");
                    finished = true;
                });
            };
            if (whileItWaitedForTheTurn) {
                const FlushesKeptOff window;
                AtomicFileWriter writer(file);
                writeAside();
                while (!finished && writersWaitingForTheirTurn() == 0) {
                    std::this_thread::yield();
                }
                writer.write("window");
                writer.commit();
            } else {
                onWindowThread([&] { writeFileAtomically(file, "window"); });
                writeAside();
            }
            untilFinishedOrWaiting(finished);
        }
        aside.join();
        waitForFileWrites();
        EXPECT_EQ(onDisk(file), text("aside"));
        EXPECT_EQ(readFileBytes(file), text("aside"));
    }
}

// A removal made off the window's thread waits for the window's write of the file still on the
// line, so the file does not come back after it.
TEST_F(FlushLineTest, ARemovalAsideWaitsForTheWindowsWriteOfTheFile) {
    std::atomic<bool> finished = false;
    std::thread aside;
    {
        const FlushLineHold hold;
        onWindowThread([&] { writeFileAtomically(file, "window"); });
        aside = std::thread([&] {
            removeFileInTurn(file);
            finished = true;
        });
        untilFinishedOrWaiting(finished);
    }
    aside.join();
    waitForFileWrites();
    EXPECT_EQ(onDisk(file), std::nullopt);
    EXPECT_FALSE(fileExists(file));
}

// A set handed to the line holds no turn of its files: the window's next save of them starts at
// once rather than waiting for the disk.
TEST_F(FlushLineTest, ASetHandedOverHoldsNoTurnOfItsFiles) {
    const FlushLineHold hold;
    onWindowThread([&] {
        switchTold(dir / ".switch", {{file, "first"}}, {});
        EXPECT_FALSE(atomicWriteUnderWay(stagedFilePath(file)));
        EXPECT_FALSE(atomicWriteUnderWay(file));
    });
}

// Between the line's rename of a file into place and the end of its note, the file reads as
// written: a reader never finds it missing in that moment.
const fs::path* renamedWatched = nullptr;
std::optional<std::string> readAtRename;
void readWhenRenamed(AtomicWriteStep step, const fs::path& target) {
    if (step == AtomicWriteStep::renamed && renamedWatched != nullptr &&
        target == *renamedWatched) {
        readAtRename = readFileBytes(target);
    }
}

TEST_F(FlushLineTest, AFileReadsAsWrittenBetweenTheLinesRenameAndTheEndOfItsNote) {
    const fs::path b = dir / "b.txt";
    for (const bool inASet : {false, true}) {
        SCOPED_TRACE(inASet ? "a set" : "one file");
        readAtRename.reset();
        renamedWatched = &file;
        setAtomicWriteStepHook(&readWhenRenamed);
        onWindowThread([&] {
            if (inASet) {
                switchTold(dir / ".switch", {{file, "set"}, {b, "b"}}, {});
            } else {
                writeFileAtomically(file, "file");
            }
        });
        waitForFileWrites();
        setAtomicWriteStepHook(nullptr);
        renamedWatched = nullptr;
        EXPECT_EQ(readAtRename, text(inASet ? "set" : "file"));
    }
}

}  // namespace
}  // namespace korvalt
