#include "app/services/import_kvt_at_hub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/scenario/scenario_prefs.h"
#include "app/services/local_session_store.h"
#include "app/services/track_store.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const FixedOffsetZone kHubImportUtc(0s);

Json snapshotJson() {
    return Json::parse(
        readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/kvt/session_snapshot_full.json")
            .value());
}

std::string packageOf(const Json& json, const std::optional<std::string>& image) {
    return KvtExchange::pack(image, KvtSnapshot::fromJson(json, kHubImportUtc));
}

struct HubImportFixture : ::testing::Test {
    TempFolders folders;
    MemoryPreferencesStore prefs;
    FakeImageDecoder images;
    LocalSessionStore session{folders, kHubImportUtc};

    fs::path currentFile() const { return *folders.downloads() / "current.jsonl"; }
    KvtHubImportResult import(const std::string& package) {
        return importKvtAtHub(package, prefs, folders, images, kHubImportUtc);
    }
};

TEST_F(HubImportFixture, RestoresEveryStoreAndTranslatesTheScenario) {
    struct Case {
        const char* what;
        std::optional<std::string> blockId;  // none: no scenario block
        std::optional<std::string> storedId;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"legacy block id", "T3", std::nullopt, "S04"},
        {"current block id", "S02", std::nullopt, "S02"},
        {"unknown block id kept", "X1", std::nullopt, "X1"},
        {"no block, unknown id", std::nullopt, "X1", "S01"},
        {"no block, no id", std::nullopt, std::nullopt, "S01"},
        {"no block, legacy id", std::nullopt, "T3", "S04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json json = snapshotJson();
        json.erase("scenario");
        if (c.blockId) {
            json["scenario"] = snapshotJson()["scenario"];
            json["scenario"]["id"] = *c.blockId;
        }
        if (c.storedId) {
            json["scenarioId"] = *c.storedId;
        }
        const KvtHubImportResult result = import(packageOf(json, std::string("IMAGE")));
        EXPECT_EQ(result.scenarioId, c.expected);
        EXPECT_EQ(result.progress.scenarioId, c.expected);
        // The package's progress had a selected cube; a restored run never starts on one.
        EXPECT_FALSE(result.progress.selectedCubeId.has_value());
        if (c.blockId) {
            EXPECT_TRUE(result.progress.showUsed);
            EXPECT_EQ(result.progress.completedCubes.size(), 2u);
        } else {
            EXPECT_TRUE(result.progress.completedCubes.empty());
        }
        const auto saved = ScenarioPrefs(prefs).loadProgress();
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->toJson(), result.progress.toJson());

        EXPECT_EQ(readFileBytes(session.mapImageFile()), "IMAGE");
        EXPECT_TRUE(session.hasPersistedSession());
        ASSERT_TRUE(session.loadSession().has_value());
        EXPECT_EQ(TrackStore(folders, kHubImportUtc).loadCurrent().points.size(), 2u);
    }
}

TEST_F(HubImportFixture, APackageWithoutPointsOrMapRemovesTheOlderFiles) {
    import(packageOf(snapshotJson(), std::string("OLD IMAGE")));
    ASSERT_TRUE(fs::exists(currentFile()));
    ASSERT_TRUE(fs::exists(session.mapImageFile()));

    Json json = snapshotJson();
    json["rawGpsPoints"] = Json::array();
    import(packageOf(json, std::nullopt));
    EXPECT_FALSE(fs::exists(currentFile()));
    // The old map belongs to another session; keeping it would pair the two.
    EXPECT_FALSE(fs::exists(session.mapImageFile()));
    EXPECT_FALSE(session.hasPersistedSession());
    ASSERT_TRUE(session.loadSession().has_value());
    EXPECT_EQ(session.loadSession()->session.imageWidthPx, 0);
}

TEST_F(HubImportFixture, ADamagedPackageChangesNoFile) {
    import(packageOf(snapshotJson(), std::string("OLD IMAGE")));
    const std::string progressBefore = *prefs.getString("scenario_progress_v1");
    std::map<fs::path, std::pair<std::string, fs::file_time_type>> before;
    for (const fs::path& f : {session.mapImageFile(), session.sessionFile(), currentFile()}) {
        before[f] = {*readFileBytes(f), fs::last_write_time(f)};
    }

    std::string damaged = "PK";
    damaged += std::string(200, '\x13');
    std::string expectedError;
    try {
        KvtExchange::unpack(damaged, kHubImportUtc);
    } catch (const std::exception& e) {
        expectedError = e.what();
    }
    ASSERT_FALSE(expectedError.empty());
    try {
        import(damaged);
        ADD_FAILURE() << "a damaged package was imported";
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), expectedError);
    }

    for (const auto& [file, state] : before) {
        EXPECT_EQ(readFileBytes(file), state.first) << file;
        EXPECT_EQ(fs::last_write_time(file), state.second) << file;
    }
    EXPECT_EQ(*prefs.getString("scenario_progress_v1"), progressBefore);
}

// The package's progress switches in with its files and waits beside them until the preferences
// take it, so a restore whose window went before it could save the progress is continued under
// the package's own at the next start. Whoever hands it over first does so once; one the
// preferences refuse waits for the next time; a set switched later without one drops it; one
// that cannot be read is taken from the session it came with, or none stands.
TEST_F(HubImportFixture, TheProgressSwitchesInWithTheFilesAndIsHandedOverOnce) {
    const ScenarioProgress older = ScenarioProgress::fresh("S01");
    // The fixture's progress: S03, two cubes done; a restore never keeps the selected cube.
    const ScenarioProgress packaged = import(packageOf(snapshotJson(), "IMAGE")).progress;
    ASSERT_EQ(packaged.scenarioId, "S03");
    ASSERT_EQ(packaged.completedCubes.size(), 2u);
    ASSERT_FALSE(fs::exists(session.setProgressFile())) << "the import left its progress behind";
    const auto stored = [&] { return ScenarioPrefs(prefs).loadProgress(); };

    struct Case {
        const char* name;
        // After the files are switched in with the package's progress, over `older` stored.
        std::function<void()> meanwhile;
        bool handedOver;
        std::optional<ScenarioProgress> want;
        bool stillWaiting;
    };
    const std::vector<Case> cases{
        {"handed over", [] {}, true, packaged, false},
        {"refused by the preferences", [&] { prefs.setFailWrites(true); }, false, older, true},
        {"a later set switched without one",
         [&] {
             LocalSessionSwitch later(session);
             later.writeSessionText("{}");
             later.commit();
         },
         true, older, false},
        {"unreadable, from the session",
         [&] { writeFileAtomically(session.setProgressFile(), "{\"scenarioId\": 4"); }, true,
         packaged, false},
        {"unreadable, and the session too",
         [&] {
             writeFileAtomically(session.setProgressFile(), "[]");
             writeFileAtomically(session.sessionFile(), "not a session");
         },
         true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.setFailWrites(false);
        ASSERT_TRUE(ScenarioPrefs(prefs).saveProgress(older));
        const KvtHubImportResult restored = restoreKvtFilesAtHub(packageOf(snapshotJson(), "IMAGE"),
                                                                 folders, images, kHubImportUtc);
        EXPECT_EQ(restored.progress, packaged);
        EXPECT_EQ(stored(), older) << "handed over before it was asked";
        const LocalSessionStore::SetProgress waiting = session.loadSetProgress();
        EXPECT_EQ(waiting.state, LocalSessionStore::SetProgressState::readable);
        EXPECT_EQ(waiting.progress, packaged);

        c.meanwhile();
        EXPECT_EQ(handOverSetProgress(LocalSessionStore(folders, kHubImportUtc), prefs),
                  c.handedOver);
        EXPECT_EQ(stored(), c.want);
        EXPECT_EQ(fs::exists(session.setProgressFile()), c.stillWaiting);
        // Once: what the preferences hold afterwards is theirs.
        prefs.setFailWrites(false);
        ASSERT_TRUE(ScenarioPrefs(prefs).saveProgress(older));
        if (!c.stillWaiting) {
            EXPECT_TRUE(handOverSetProgress(session, prefs));
            EXPECT_EQ(stored(), older) << "handed over twice";
        } else {
            EXPECT_TRUE(handOverSetProgress(session, prefs));
            EXPECT_EQ(stored(), packaged) << "the refused progress was not handed over later";
            EXPECT_FALSE(fs::exists(session.setProgressFile()));
        }
    }
}

// The hub's busy cover counts these steps: each begins with the number still to follow; the
// package is read and its map decoded before anything is written, the session and the track are
// each a step of their own as they are written, and a package that cannot be read ends them at
// the first.
TEST_F(HubImportFixture, ItsStepsAreHeardInOrderBeforeTheWrites) {
    static std::vector<std::string>* heard = nullptr;
    std::vector<std::string> log;
    heard = &log;
    setAtomicWriteStepHook([](AtomicWriteStep step, const fs::path&) {
        if (step == AtomicWriteStep::created) {
            heard->push_back("write");
        }
    });
    const auto step = [&log](int ahead) { log.push_back(std::to_string(ahead)); };
    restoreKvtFilesAtHub(packageOf(snapshotJson(), std::string("IMAGE")), folders, images,
                         kHubImportUtc, step);
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 6),
              (std::vector<std::string>{"3", "2", "write", "1", "write", "0"}));

    log.clear();
    EXPECT_THROW(
        restoreKvtFilesAtHub("PK" + std::string(200, '\x13'), folders, images, kHubImportUtc, step),
        FormatError);
    EXPECT_EQ(log, std::vector<std::string>{"3"});
    setAtomicWriteStepHook(nullptr);
    heard = nullptr;
}

}  // namespace
}  // namespace korvalt
