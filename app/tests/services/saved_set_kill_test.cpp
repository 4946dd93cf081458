// A package restored at the hub over a saved session, killed (kill -9) at every step of its
// writes: once the stores open again, the saved set (map image, session, current track) is
// wholly the one that was there or wholly the package's, and no file of the switch is left.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/services/import_kvt_at_hub.h"
#include "app/services/local_session_store.h"
#include "base/atomic_file_set.h"
#include "base/atomic_file_writer.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const FixedOffsetZone kSavedSetUtc(0s);

// The steps the writers of this (child) process have reached, and the one it dies at.
int savedSetStepsSeen = 0;
int savedSetKillAt = 0;

void savedSetKillAtChosenStep(AtomicWriteStep, const fs::path&) {
    if (++savedSetStepsSeen == savedSetKillAt) {
        ::raise(SIGKILL);
    }
}

// The saved set as it is on disk: each file's bytes, none when missing.
using SavedSet = std::map<std::string, std::optional<std::string>>;

struct SavedSetKillTest : ::testing::Test {
    TempFolders folders;
    MemoryPreferencesStore prefs;
    FakeImageDecoder images;

    std::string package(const char* scenarioId, char mapByte, bool withTrack) const {
        Json json = Json::parse(
            readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/kvt/session_snapshot_full.json")
                .value());
        json["scenario"]["id"] = scenarioId;
        if (!withTrack) {
            json["rawGpsPoints"] = Json::array();
        }
        // Several pieces of the writer, so that kills land between them too.
        return KvtExchange::pack(std::string(150 * 1024 + 5, mapByte),
                                 KvtSnapshot::fromJson(json, kSavedSetUtc));
    }

    void import(const std::string& bytes) {
        importKvtAtHub(bytes, prefs, folders, images, kSavedSetUtc);
    }

    SavedSet saved() const {
        SavedSet out;
        const fs::path map = folders.documents() / "korvalt" / "local_map";
        for (const fs::path& f : {map / "map_image.jpg", map / "session.json",
                                  *folders.downloads() / "current.jsonl"}) {
            out[f.filename().string()] = readFileBytes(f);
        }
        return out;
    }

    // Every file in the two folders that is not one of the saved set's.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const fs::path& folder :
             {folders.documents() / "korvalt" / "local_map", *folders.downloads()}) {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name != "map_image.jpg" && name != "session.json" && name != "current.jsonl") {
                    out.push_back(name);
                }
            }
        }
        return out;
    }

    // Restores `bytes` in a child killed at its `killAt`th step; false when it finished first.
    bool importKilledAt(const std::string& bytes, int killAt) {
        const pid_t child = ::fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return false;
        }
        if (child == 0) {
            savedSetKillAt = killAt;
            setAtomicWriteStepHook(&savedSetKillAtChosenStep);
            try {
                importKvtAtHub(bytes, prefs, folders, images, kSavedSetUtc);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
            return true;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return false;
    }
};

// Both ways: a package with a track over one without (the track is written), and back (the
// track is removed). Every step of the import in turn, until an import runs to its end.
TEST_F(SavedSetKillTest, AKilledHubImportLeavesTheOldSetOrTheNewWholly) {
    const std::string withTrack = package("S02", 'A', true);
    const std::string withoutTrack = package("S04", 'B', false);
    import(withTrack);
    const SavedSet setWith = saved();
    import(withoutTrack);
    const SavedSet setWithout = saved();
    ASSERT_NE(setWith, setWithout);
    ASSERT_FALSE(setWithout.at("current.jsonl").has_value());

    struct Way {
        const char* name;
        const std::string& from;
        const SavedSet& oldSet;
        const std::string& to;
        const SavedSet& newSet;
    };
    for (const Way& way : {Way{"track written", withoutTrack, setWithout, withTrack, setWith},
                           Way{"track removed", withTrack, setWith, withoutTrack, setWithout}}) {
        SCOPED_TRACE(way.name);
        int kills = 0;
        int oldKept = 0;
        for (int killAt = 1; killAt < 200; ++killAt) {
            import(way.from);
            ASSERT_EQ(saved(), way.oldSet);
            if (!importKilledAt(way.to, killAt)) {
                break;
            }
            ++kills;
            // The next start: the stores open.
            LocalSessionStore{folders, kSavedSetUtc};
            const SavedSet now = saved();
            ASSERT_TRUE(now == way.oldSet || now == way.newSet)
                << "killed at step " << killAt << ": map of "
                << (now.at("map_image.jpg") == way.newSet.at("map_image.jpg") ? "new" : "old")
                << ", session of "
                << (now.at("session.json") == way.newSet.at("session.json") ? "new" : "old")
                << ", track of "
                << (now.at("current.jsonl") == way.newSet.at("current.jsonl") ? "new" : "old");
            ASSERT_EQ(leftovers(), std::vector<std::string>{}) << "killed at step " << killAt;
            oldKept += now == way.oldSet ? 1 : 0;
        }
        // Kills landed on both sides of the switch.
        EXPECT_GT(kills, 8);
        EXPECT_GT(oldKept, 0);
        EXPECT_LT(oldKept, kills);
    }
}

// The journal decides only over the files of the set: one naming other files, existing ones,
// for replacing and for removal moves or removes nothing there.
TEST_F(SavedSetKillTest, AJournalNamingOtherFilesTouchesNone) {
    import(package("S02", 'A', true));
    const SavedSet before = saved();
    const fs::path folder = folders.documents() / "korvalt" / "local_map";
    const fs::path outside = folders.documents() / "notes.txt";
    const fs::path beside = folder / "tracks_show.html";
    writeFileAtomically(outside, "the user's");
    writeFileAtomically(beside, "the replay page");
    writeFileAtomically(stagedFilePath(outside), "not ours");
    writeFileAtomically(folder / ".session_switch", R"({"replace": [")" + outside.string() +
                                                        R"("], "remove": [")" + outside.string() +
                                                        R"(", ")" + beside.string() + R"("]})");
    LocalSessionStore{folders, kSavedSetUtc};
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(readFileBytes(outside), "the user's");
    EXPECT_EQ(readFileBytes(beside), "the replay page");
    EXPECT_EQ(readFileBytes(stagedFilePath(outside)), "not ours");
    EXPECT_FALSE(fs::exists(folder / ".session_switch"));
}

}  // namespace
}  // namespace korvalt
