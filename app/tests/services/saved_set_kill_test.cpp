// A package restored at the hub over a saved session, killed (kill -9) at every step of its
// writes: once the stores open again and the set's progress is handed over, as at the program's
// start, the saved set (map image, session, current track) is wholly the one that was there or
// wholly the package's, the scenario progress is the one of that set, and no file of the switch
// is left.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/scenario/scenario_prefs.h"
#include "app/services/import_kvt_at_hub.h"
#include "app/services/local_session_store.h"
#include "app/tests/support/saved_set_kills.h"
#include "base/atomic_file_set.h"
#include "base/atomic_file_writer.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
namespace kills = saved_set_kills;
using namespace std::chrono_literals;

const FixedOffsetZone kSavedSetUtc(0s);

struct SavedSetKillTest : ::testing::Test {
    TempFolders folders;
    // In a file: the child's progress is what the next start finds.
    kills::FilePreferencesStore prefs{folders.root() / "settings" / "prefs.json"};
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

    kills::SavedFiles saved() const { return kills::savedFiles(folders); }
    std::optional<std::string> progressId() {
        const auto p = ScenarioPrefs(prefs).loadProgress();
        return p ? std::optional(p->scenarioId) : std::nullopt;
    }
};

// Both ways: a package with a track over one without (the track is written), and back (the
// track is removed). Every step of the import in turn, until an import runs to its end.
TEST_F(SavedSetKillTest, AKilledHubImportLeavesTheOldSetOrTheNewWholly) {
    const std::string withTrack = package("S02", 'A', true);
    const std::string withoutTrack = package("S04", 'B', false);
    import(withTrack);
    const kills::SavedFiles setWith = saved();
    import(withoutTrack);
    const kills::SavedFiles setWithout = saved();
    ASSERT_NE(setWith, setWithout);
    ASSERT_FALSE(setWithout.at(kills::setFiles(folders).back()).has_value());

    struct Way {
        const char* name;
        const std::string& from;
        const kills::SavedFiles& oldSet;
        const char* oldProgress;
        const std::string& to;
        const kills::SavedFiles& newSet;
        const char* newProgress;
    };
    for (const Way& way :
         {Way{"track written", withoutTrack, setWithout, "S04", withTrack, setWith, "S02"},
          Way{"track removed", withTrack, setWith, "S02", withoutTrack, setWithout, "S04"}}) {
        SCOPED_TRACE(way.name);
        int killed = 0;
        int oldKept = 0;
        for (int killAt = 1; killAt < 200; ++killAt) {
            import(way.from);
            ASSERT_EQ(saved(), way.oldSet);
            ASSERT_EQ(progressId(), std::string(way.oldProgress));
            const kills::ChildEnd end = kills::runKilledAt(killAt, [&] {
                import(way.to);
                return true;
            });
            ASSERT_NE(end, kills::ChildEnd::failed) << "killed at step " << killAt;
            if (end == kills::ChildEnd::finished) {
                break;
            }
            ++killed;
            // The next start: the stores open and the set's progress is handed over.
            ASSERT_TRUE(handOverSetProgress(LocalSessionStore{folders, kSavedSetUtc}, prefs));
            const kills::SavedFiles now = saved();
            if (now != way.oldSet && now != way.newSet) {
                std::string which;
                for (const auto& [file, bytes] : now) {
                    which += " " + file.filename().string() + " of " +
                             (bytes == way.newSet.at(file) ? "new" : "old");
                }
                FAIL() << "killed at step " << killAt << ":" << which;
            }
            EXPECT_EQ(progressId(),
                      std::string(now == way.oldSet ? way.oldProgress : way.newProgress))
                << "killed at step " << killAt << ", the " << (now == way.oldSet ? "old" : "new")
                << " set under another's progress";
            ASSERT_EQ(kills::leftovers(folders), std::vector<std::string>{})
                << "killed at step " << killAt;
            oldKept += now == way.oldSet ? 1 : 0;
        }
        // Kills landed on both sides of the switch.
        EXPECT_GT(killed, 8);
        EXPECT_GT(oldKept, 0);
        EXPECT_LT(oldKept, killed);
    }
}

// The journal decides only over the files of the set: one naming other files, existing ones,
// for replacing and for removal moves or removes nothing there.
TEST_F(SavedSetKillTest, AJournalNamingOtherFilesTouchesNone) {
    import(package("S02", 'A', true));
    const kills::SavedFiles before = saved();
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
