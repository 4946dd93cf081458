#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/scenario/scenario_session_log_store.h"
#include "app/services/account/lk_autosave_queue.h"
#include "app/services/file_secret_store.h"
#include "app/services/local_session_store.h"
#include "app/services/memorial_store.h"
#include "app/services/track_store.h"
#include "base/atomic_file_writer.h"
#include "base/seams/clock.h"
#include "base/seams/folders.h"
#include "base/seams/random_source.h"

namespace korvalt::testing {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& path, std::string_view bytes = "left over") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> temporariesIn(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isTemporaryFileName(name)) {
            out.push_back(name);
        }
    }
    return out;
}

// Each store over its folder: the temporary files a killed writer of that store leaves there
// go when the store is made; everything else in the folder stays.
TEST(StaleTemporaryFilesTest, EachStoreSweepsItsOwnFolderWhenItOpens) {
    TempFolders folders;
    FakeClock clock;
    FixedRandomSource random{1};
    const fs::path documents = folders.documents();
    const fs::path tokenFile = folders.root() / "config" / "tokens.json";
    struct Case {
        const char* store;
        fs::path folder;
        std::vector<std::string> stale;
        // Besides "notes.txt": temporary files of names the store does not own, in a folder
        // that is not the store's alone.
        std::vector<std::string> kept;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"local session",
         documents / "korvalt" / "local_map",
         {".session.json.tmp-a1B2c3", ".map_image.jpg.tmp-Zz9Yy8", ".tracks_play.html.tmp-Q1w2E3"},
         {},
         [&] { LocalSessionStore{folders}; }},
        {"current track",
         *folders.downloads(),
         {".current.jsonl.tmp-a1B2c3"},
         {".holiday.jpg.tmp-a1B2c3"},
         [&] { TrackStore{folders}; }},
        {"memorial tracks",
         documents / "korvalt" / "memorial_tracks",
         {".catalog.json.tmp-a1B2c3"},
         {},
         [&] {
             MemorialTrackStore{folders, clock, random};
         }},
        {"session logs",
         documents / "korvalt" / "scenario_logs",
         {".active.json.tmp-a1B2c3", ".sessions.jsonl.tmp-Zz9Yy8"},
         {},
         [&] { ScenarioSessionLogStore{folders}; }},
        {"upload queue",
         documents / "korvalt" / "lk_autosave_queue",
         {".index.json.tmp-a1B2c3", ".11111111-2222-4333-8444-555555555555_S01.kvt.tmp-Zz9Yy8"},
         {},
         [&] {
             LkAutosaveQueue{folders, clock, random};
         }},
        {"login tokens",
         tokenFile.parent_path(),
         {".tokens.json.tmp-a1B2c3"},
         {".korvalt.conf.tmp-a1B2c3"},
         [&] { FileSecretStore{tokenFile}; }},
    };
    for (const auto& c : cases) {
        for (const auto& name : c.stale) {
            put(c.folder / name);
        }
        for (const auto& name : c.kept) {
            put(c.folder / name);
        }
        put(c.folder / "notes.txt", "the user's");
    }
    for (const auto& c : cases) {
        c.open();
        for (const auto& name : c.stale) {
            EXPECT_FALSE(fs::exists(c.folder / name)) << c.store << ": " << name;
        }
        for (const auto& name : c.kept) {
            EXPECT_TRUE(fs::exists(c.folder / name)) << c.store << ": " << name;
        }
        EXPECT_EQ(readFileBytes(c.folder / "notes.txt"), "the user's") << c.store;
    }
}

TEST(StaleTemporaryFilesTest, OpeningAStoreLeavesAWriteInProgressAlone) {
    TempFolders folders;
    const LocalSessionStore store(folders);
    store.writeSessionText("old");
    AtomicFileWriter writer(store.sessionFile());
    writer.write("new");
    LocalSessionStore{folders};
    writer.commit();
    EXPECT_EQ(readFileBytes(store.sessionFile()), "new");
}

// The steps the writer has reached in this (child) process, and the one it stops itself at.
int staleStepsSeen = 0;
int staleStopAtStep = 0;

void staleStopAtChosenStep(AtomicWriteStep, const fs::path&) {
    if (++staleStepsSeen == staleStopAtStep) {
        ::raise(SIGSTOP);
    }
}

// A child process saves the session over and over, alternating two versions, and stops itself
// at a chosen step of a chosen write, where the test kills it with SIGKILL: every step of the
// first two writes in turn, over and over, 300 kills. The session file is always the last version
// whose rename was reached, a kill before the rename leaves exactly one temporary file, and the
// next store to open leaves none.
TEST(StaleTemporaryFilesTest, KilledSessionWritesLeaveAWholeFileAndNoTemporaryFile) {
    TempFolders folders;
    const LocalSessionStore store(folders);
    // Both of five pieces, so every write takes the same steps.
    const std::string older(256 * 1024 + 3, 'o');
    const std::string newer(256 * 1024 + 7, 'n');
    store.writeSessionText(older);
    const fs::path dir = store.directory();
    // created, one `wrote` a piece, synced, renamed
    const int pieces =
        static_cast<int>((newer.size() + kAtomicWritePieceBytes - 1) / kAtomicWritePieceBytes);
    const int stepsPerWrite = 1 + pieces + 2;
    ASSERT_EQ(pieces, 5);

    int leftBehind = 0;
    for (int kill = 0; kill < 300; ++kill) {
        // Writes alternate newer (even) and older (odd); each write's steps in order.
        const int stopAt = 1 + kill % (2 * stepsPerWrite);
        const int write = (stopAt - 1) / stepsPerWrite;
        const int step = (stopAt - 1) % stepsPerWrite;  // stepsPerWrite - 1: renamed
        const bool renamed = step == stepsPerWrite - 1;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            staleStopAtStep = stopAt;
            setAtomicWriteStepHook(&staleStopAtChosenStep);
            try {
                const LocalSessionStore mine(folders);
                for (int i = 0;; ++i) {
                    mine.writeSessionText(i % 2 == 0 ? newer : older);
                }
            } catch (...) {
                ::_exit(1);
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the writer did not reach step " << stopAt;
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        // The version of the last write whose rename was reached; before the first, the
        // previous child's last.
        const int lastWhole = renamed ? write : write - 1;
        const bool newerLast = lastWhole >= 0 ? lastWhole % 2 == 0 : false;
        const auto now = readFileBytes(store.sessionFile());
        ASSERT_TRUE(now == (newerLast ? newer : older))
            << "kill " << kill << " at step " << step << " of write " << write << ": "
            << (now ? now->size() : 0) << " bytes";
        const std::vector<std::string> left = temporariesIn(dir);
        ASSERT_EQ(left.size(), renamed ? 0u : 1u) << "kill " << kill << " at step " << step;
        leftBehind += static_cast<int>(left.size());
        LocalSessionStore{folders};
        ASSERT_EQ(temporariesIn(dir), std::vector<std::string>{}) << "after kill " << kill;
        // Every child starts from the older version, as the first did.
        if (newerLast) {
            store.writeSessionText(older);
        }
    }
    EXPECT_GT(leftBehind, 200);
}

}  // namespace
}  // namespace korvalt::testing
