#include "app/services/local_session_store.h"
#include "app/services/track_store.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "core/kvt/kvt_snapshot_capture.h"

namespace korvalt::field_test {
namespace {

using namespace std::chrono_literals;

class FieldStartupTest : public FieldFixture {
  protected:
    FieldStartupTest() { putStandardCatalogue(); }

    TrackStore tracks() { return TrackStore(fake.folders); }

    std::vector<TrackPoint> fixes(int count) {
        std::vector<TrackPoint> out;
        for (int i = 0; i < count; ++i) {
            TrackPoint p;
            p.lat = 60.0 + i * 1e-4;
            p.lon = 30.0;
            p.t = fake.clock.nowUtc() + i * 1s;
            out.push_back(p);
        }
        return out;
    }

    // A saved session with a map, as an earlier screen left it.
    void leaveSavedSession() {
        FieldPorts& p = ports;
        FieldController earlier(fake.services(), p, FieldLaunch{.scenarioId = "S01"});
        earlier.start("en");
        earlier.setBackgroundFile(writeImageFile());
        earlier.session().tracks.rawGps = fixes(5);
        earlier.persistLocalSession();
        earlier.dispose();
        ports = FakeFieldPorts{};
    }
};

TEST_F(FieldStartupTest, AnUnknownScenarioRunsS01FromItsStart) {
    ScenarioProgress carried = ScenarioProgress::fresh("NOPE");
    carried.completedCubes.insert("CP01");
    for (const std::optional<ScenarioProgress>& initial :
         {std::optional<ScenarioProgress>(), std::optional<ScenarioProgress>(carried)}) {
        ports = FakeFieldPorts{};
        FieldController& c = open({.scenarioId = "NOPE", .initialProgress = initial});
        ASSERT_TRUE(c.session().scenario.scenario);
        EXPECT_EQ(c.session().scenario.scenario->id, "S01");
        ASSERT_TRUE(c.session().scenario.progress);
        EXPECT_TRUE(c.session().scenario.progress->completedCubes.empty());
        EXPECT_EQ(c.session().scenario.progress->scenarioId, "S01");
        controller.reset();
    }
}

TEST_F(FieldStartupTest, AFreshStartDeletesTheSavedSessionAndTrackBeforeReadingAnything) {
    leaveSavedSession();
    tracks().replaceCurrent(fixes(4));
    ASSERT_TRUE(LocalSessionStore(fake.folders).hasPersistedSession());

    FieldController& c = open({.scenarioId = "NOPE"});
    EXPECT_FALSE(LocalSessionStore(fake.folders).hasPersistedSession());
    EXPECT_FALSE(std::filesystem::exists(tracks().currentFile()));
    // Nothing of the deleted track was read back.
    EXPECT_TRUE(c.session().tracks.rawGps.empty());
    const auto log = activeLog();
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->resumed());
    EXPECT_EQ(log->scenarioId(), "S01");
}

TEST_F(FieldStartupTest, ResumeWithoutASavedSessionReadsTheCurrentTrackAndSaysSo) {
    tracks().replaceCurrent(fixes(3));
    FieldController& c = open({.scenarioId = "S01", .resume = true});
    EXPECT_EQ(c.session().tracks.rawGps.size(), 3u);
    EXPECT_EQ(ports.lastToast(), "No saved session — load a map or Import .kvt");

    controller.reset();
    ports = FakeFieldPorts{};
    open({.scenarioId = "S01", .resume = true}, "ru");
    EXPECT_EQ(ports.lastToast(), "Нет сохранённой сессии — загрузите карту или Import .kvt");
}

TEST_F(FieldStartupTest, ResumeRestoresASavedSessionWithItsMapAndArmsTheSave) {
    leaveSavedSession();
    FieldController& c = open({.scenarioId = "S01", .resume = true});
    EXPECT_TRUE(c.mapLoaded());
    EXPECT_EQ(c.session().tracks.rawGps.size(), 5u);
    EXPECT_EQ(ports.lastToast(), "Session restored");
    ASSERT_TRUE(activeLog());
    EXPECT_TRUE(activeLog()->resumed());

    const int saves = c.sessionSaves();
    advance(15s);
    EXPECT_EQ(c.sessionSaves(), saves + 1);
}

TEST_F(FieldStartupTest, AnImportedActivityIsReadInsteadOfAnySavedSessionOrTrack) {
    leaveSavedSession();
    tracks().replaceCurrent(fixes(7));
    FieldController& c =
        open({.scenarioId = "S01", .importBytes = gpxOf(4), .importFileName = "run.gpx"});
    // Neither restored, nor reset, nor read from the current track: the file's four fixes.
    EXPECT_FALSE(c.mapLoaded());
    EXPECT_TRUE(LocalSessionStore(fake.folders).hasPersistedSession());
    EXPECT_EQ(c.session().tracks.rawGps.size(), 4u);
    EXPECT_EQ(ports.metricSheets, 1);
    ASSERT_GE(ports.toasts.size(), 2u);
    EXPECT_TRUE(ports.toasts[ports.toasts.size() - 2].starts_with("Imported GPX: 4 pts, "));
    EXPECT_EQ(ports.lastToast(), "Import did not load a map");
    EXPECT_TRUE(activeLog());
}

TEST_F(FieldStartupTest, ACurrentTrackCutShortStillStartsWithTheFixesBeforeTheCut) {
    std::string lines = TrackStore::encodeLines(fixes(3));
    lines += "{\"lat\": 60.1, \"lon\": 3";  // the write that never finished
    tracks().writeCurrentLines(lines);
    FieldController& c = open({.scenarioId = "S01", .resume = true});
    EXPECT_EQ(c.session().tracks.rawGps.size(), 3u);
    EXPECT_TRUE(activeLog());
}

TEST_F(FieldStartupTest, ACatalogueWithoutTheScenarioOrS01StartsWithoutAScenario) {
    putCatalogue(standardCubes(), {scenario("S09", sequence({cube("CP01")}))});
    FieldController& c = open({.scenarioId = "NOPE"});
    EXPECT_FALSE(c.session().scenario.scenario);
    EXPECT_FALSE(c.session().scenario.progress);
    EXPECT_FALSE(activeLog());
    c.onNext();
    c.onBack();
    c.refreshScenarioUi();
    EXPECT_FALSE(c.canNext());
    EXPECT_EQ(c.emptyStageHint(), "Map → File or skarbo to load a map");
}

TEST_F(FieldStartupTest, ABrokenCatalogueStartsWithoutAScenario) {
    fake.assets.put(std::string(ScenarioRegistry::kCubesAsset), "{ not json");
    FieldController& c = open({.scenarioId = "S01"});
    EXPECT_FALSE(c.session().scenario.engine);
    EXPECT_FALSE(c.session().scenario.scenario);
}

}  // namespace
}  // namespace korvalt::field_test
