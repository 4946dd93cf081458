/*
 * Checks when the field screen writes its session file and its log: which triggers save, what
 * order the exit follows, what still runs after dispose, and how saving recovers from a value it
 * cannot write. The tests drive a FieldController over fake services and settle the queued writes
 * before they look at the disk. Several of them remove the session file first, so that finding it
 * again proves a later step wrote it. Save counts are mostly compared as differences, because
 * loading a map already makes a save of its own.
 */
#include <cmath>

#include "app/scenario/scenario_prefs.h"
#include "app/services/local_session_store.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"

namespace korvalt::field_test {
namespace {

using namespace std::chrono_literals;

class FieldSavesTest : public FieldFixture {
  protected:
    FieldSavesTest() {
        runAsTheWindow();
        putStandardCatalogue();
    }

    // Returns a screen whose map is loaded and whose first save is already on disk. Writes from
    // the start are settled before the map is set, and the map's own save after it, so a test that
    // counts saves from here sees just what it triggers itself.
    FieldController& openWithMap() {
        FieldController& c = open({.scenarioId = "S01"});
        settleWrites();
        c.setBackgroundFile(writeImageFile());
        runFrames();
        settleWrites();
        return c;
    }
};

// Every way a save is triggered, with and without a map image.
TEST_F(FieldSavesTest, EachSaveTriggerWritesOnceWithAMapAndNeverWithout) {
    const std::vector<std::pair<const char*, std::function<void(FieldController&)>>> triggers{
        {"tick", [this](FieldController&) { advance(15s); }},
        {"paused", [](FieldController& c) { c.onLifecycle(FieldLifecycle::paused); }},
        {"hidden", [](FieldController& c) { c.onLifecycle(FieldLifecycle::hidden); }},
        {"detached", [](FieldController& c) { c.onLifecycle(FieldLifecycle::detached); }},
        {"resumed (no save)", [](FieldController& c) { c.onLifecycle(FieldLifecycle::resumed); }},
        {"exit", [](FieldController& c) { c.onExitField(); }},
        {"dispose", [](FieldController& c) { c.dispose(); }},
    };
    for (const auto& [name, trigger] : triggers) {
        SCOPED_TRACE(name);
        // The label's prefix decides: "resumed" must add 0 saves, the other triggers exactly 1.
        const int expected = std::string(name).starts_with("resumed") ? 0 : 1;

        renewPorts();
        FieldController& bare = open({.scenarioId = "S01"});
        settleWrites();
        trigger(bare);
        settleWrites();
        // Without a map the count must stay at 0 outright, exit and dispose included.
        EXPECT_EQ(bare.sessionSaves(), 0);
        EXPECT_FALSE(std::filesystem::exists(sessionFile()));
        endTheScreen();

        renewPorts();
        FieldController& withMap = openWithMap();
        const int before = withMap.sessionSaves();
        // The map's own save left this file; with it gone, finding the file after the trigger
        // proves that the trigger wrote it.
        std::filesystem::remove(sessionFile());
        trigger(withMap);
        settleWrites();
        EXPECT_EQ(withMap.sessionSaves() - before, expected);
        EXPECT_EQ(std::filesystem::exists(sessionFile()), expected == 1);
        endTheScreen();
    }
}

// A map picked from a file is on disk with the session at once, before the periodic save: a run
// cut short right after it finds the map again.
TEST_F(FieldSavesTest, ANewMapIsSavedWithTheSessionAtOnce) {
    FieldController& c = open({.scenarioId = "S01"});
    settleWrites();
    ASSERT_FALSE(std::filesystem::exists(sessionFile()));
    c.setBackgroundFile(writeImageFile());
    settleWrites();
    EXPECT_EQ(c.sessionSaves(), 1);
    ASSERT_TRUE(std::filesystem::exists(sessionFile()));
    EXPECT_TRUE(LocalSessionStore(fake.folders, fake.clock.localZone()).hasPersistedSession());
}

TEST_F(FieldSavesTest, ExitSavesBeforeTheLogEndsAndTheLogEndsOnce) {
    // The archive's write is where the log ends; by then the session must be on disk.
    bool sessionOnDiskWhenLogEnded = false;
    int archiveWrites = 0;
    ScenarioSessionLogStore watched(fake.folders, [&](const std::filesystem::path& target) {
        if (target.filename() == ScenarioSessionLogStore::kArchiveFileName) {
            ++archiveWrites;
            sessionOnDiskWhenLogEnded = std::filesystem::exists(sessionFile());
        }
    });
    AppServices services = fake.services();
    // The initializers are positional, so they must keep the order of the fields in AppServices;
    // the last one puts the watched log in place of the fake's.
    AppServices withWatchedLog{services.preferences,
                               services.secrets,
                               services.folders,
                               services.clock,
                               services.random,
                               services.assignmentContext,
                               services.assets,
                               services.fileDialogs,
                               services.images,
                               services.share,
                               services.urlLauncher,
                               services.timers,
                               services.backgroundWork,
                               services.runHttp,
                               services.makeHttpTransport,
                               services.scenarioRegistryCache,
                               services.scenarioCopyCache,
                               watched};
    controller =
        std::make_unique<FieldController>(withWatchedLog, ports, FieldLaunch{.scenarioId = "S01"});
    controller->start("en");
    runFrames();
    settleWrites();
    controller->setBackgroundFile(writeImageFile());
    settleWrites();
    // Taken away so that the archive hook finds the file just when exit's own save has written it
    // again before the log ends.
    std::filesystem::remove(sessionFile());

    controller->onExitField();
    settleWrites();
    EXPECT_EQ(ports.pops, 1);
    EXPECT_TRUE(sessionOnDiskWhenLogEnded);
    // Two more endings follow the exit, and the archive count must still be 1. They run while the
    // watched log is in scope.
    controller->dispose();
    endTheScreen();
    EXPECT_EQ(archiveWrites, 1);
    ASSERT_EQ(watched.loadRecent().size(), 1u);
    EXPECT_FALSE(watched.loadActive());
}

// An unknown scenario runs "S01" from a fresh progress that no command has stored yet; the hub
// stored the progress it asked for. Exit is the path out that writes the one the run has.
TEST_F(FieldSavesTest, ExitStoresTheProgressTheRunHas) {
    ScenarioPrefs prefs(fake.preferences);
    // The store is given S77 first, so S01 found in it at the end must have been written by the
    // exit.
    prefs.saveProgress(ScenarioProgress::fresh("S77"));
    FieldController& c = open({.scenarioId = "S77"});
    ASSERT_EQ(c.session().scenario.progress->scenarioId, "S01");
    ASSERT_EQ(prefs.loadProgress()->scenarioId, "S77");

    c.onExitField();
    settleWrites();
    ASSERT_EQ(ports.pops, 1);
    const auto stored = prefs.loadProgress();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->scenarioId, "S01");
    EXPECT_EQ(stored, c.session().scenario.progress);
}

TEST_F(FieldSavesTest, NothingRunsAfterDispose) {
    FieldController& c = openWithMap();
    // Left waiting: a picker, a refresh and the periodic save.
    c.session().scenario.cubeBrowserProgress = CubeBrowserProgress{};
    c.browserPickCube(true);
    ASSERT_EQ(ports.cubeAnswers.size(), 1u);
    c.scheduleScenarioRefresh();
    c.dispose();
    // Taken after dispose, which makes a save itself when there is a map; from here the counts
    // must not move.
    const int saves = c.sessionSaves();
    const auto cube = c.session().scenario.selectedCube;
    const int changes = ports.changes;

    // Long enough for four periods of the 15-second save, had its timer survived.
    advance(60s);
    runFrames();
    for (auto& answer : ports.cubeAnswers) {
        // The picker opened before dispose is answered late; CP02 must not become the selected
        // cube.
        answer(std::string("CP02"));
    }
    settleWrites();
    EXPECT_EQ(c.sessionSaves(), saves);
    EXPECT_EQ(ports.changes, changes);
    EXPECT_EQ(c.session().scenario.selectedCube, cube);
    EXPECT_EQ(archivedLogs().size(), 1u);
}

TEST_F(FieldSavesTest, AFailedSaveLeavesTheOldFileAndTheNextTickWrites) {
    FieldController& c = openWithMap();
    // A good save first, so that there is a text to compare with once the next one fails.
    advance(15s);
    settleWrites();
    const std::optional<std::string> before = sessionText();
    ASSERT_TRUE(before);

    // A value JSON cannot carry stops the write before anything reaches the file.
    c.session().course.distanceKm = std::nan("");
    advance(15s);
    settleWrites();
    EXPECT_EQ(sessionText(), before);

    // With a finite value again, the next tick must save without any other nudge: one save more,
    // with 7.5 in the text.
    c.session().course.distanceKm = 7.5;
    const int saves = c.sessionSaves();
    advance(15s);
    settleWrites();
    EXPECT_EQ(c.sessionSaves(), saves + 1);
    ASSERT_TRUE(sessionText());
    EXPECT_NE(sessionText(), before);
    EXPECT_NE(sessionText()->find("7.5"), std::string::npos);
}

}  // namespace
}  // namespace korvalt::field_test
