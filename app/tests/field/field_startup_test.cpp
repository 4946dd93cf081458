#include <tuple>

#include "app/services/import_kvt_at_hub.h"
#include "app/services/local_session_store.h"
#include "app/services/track_store.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/iso8601.h"
#include "core/kvt/kvt_exchange.h"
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

    // A GPS-fact run of S01 packed without its map: fixes with their metric series, compass
    // events, landmarks with their finds, and the Show chart of heart rate it was left on.
    std::string gpsOnlyPackage() {
        Json json = parseJson(*readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                             "session_snapshot_full.json"));
        json["scenario"]["id"] = "S01";
        Json fixes = Json::array();
        for (int i = 0; i < 60; ++i) {
            fixes.push_back({{"lat", 59.93 + i * 1e-5},
                             {"lon", 30.31},
                             {"t", formatIsoUtc(parseIsoInstant("2024-05-01T09:00:00Z",
                                                                fake.clock.localZone()) +
                                                std::chrono::seconds(i))}});
        }
        json["rawGpsPoints"] = fixes;
        return KvtExchange::pack(std::nullopt, KvtSnapshot::fromJson(json));
    }

    // What of the session a GPS-only package brings, as values to compare.
    struct GpsSide {
        std::vector<TrackPoint> fixes;
        std::optional<MetricSeriesBundle> series;
        std::vector<CompassDeviationEvent> compass;
        double compassThresholdDeg;
        std::optional<GpsShowSelection> show;
        std::vector<LandmarkAnchor> landmarks;
        std::vector<LandmarkFindAttempt> finds;
        std::vector<Instant> switches;
        bool operator==(const GpsSide&) const = default;

        static GpsSide of(const FieldSession& s) {
            return {s.tracks.rawGps,
                    s.tracks.metricSeries,
                    s.tracks.compassDeviationEvents,
                    s.tracks.compassDeviationThresholdDeg,
                    s.show.gpsShow,
                    s.georef.landmarks,
                    s.georef.landmarkFindAttempts,
                    s.georef.sfSwitchTimesUtc};
        }
        static GpsSide of(const KvtSnapshot& k) {
            const auto& v = k.session;
            return {v.rawGpsPoints,
                    v.metricSeries,
                    v.compassDeviation ? v.compassDeviation->events
                                       : std::vector<CompassDeviationEvent>{},
                    v.compassDeviation ? v.compassDeviation->thresholdDeg : 0.0,
                    v.gpsShow,
                    v.landmarks,
                    v.landmarkFindAttempts,
                    v.sfSwitchTimesUtc};
        }
    };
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

// A package without its map restored at the hub comes back whole on Continue, as the field
// screen's own import of it does into a screen without a map: the run with its metric series,
// compass events, landmark finds and the Show chart it was left on. Export, the account's
// autosave and every save take them from there; a map loaded later keeps the run and its series.
TEST_F(FieldStartupTest, ResumeOpensASessionRestoredWithoutItsMapWhole) {
    const std::string package = gpsOnlyPackage();
    const GpsSide packed = GpsSide::of(KvtExchange::unpack(package).snapshot);
    ASSERT_EQ(packed.fixes.size(), 60u);
    ASSERT_TRUE(packed.series && packed.show && !packed.compass.empty() && !packed.finds.empty() &&
                !packed.landmarks.empty() && !packed.switches.empty());

    // The field screen's own import, into a screen without a map.
    FieldController& imported = open({.scenarioId = "S01", .importBytes = package});
    const auto frame = [](FieldController& f) {
        const FieldSession& s = f.session();
        return std::tuple(GpsSide::of(s), f.mapLoaded(), s.scenario.workMode, s.scenario.stage,
                          f.body(), s.show.playTSec, s.show.showTrackLine);
    };
    const auto importedFrame = frame(imported);
    EXPECT_EQ(std::get<0>(importedFrame), packed);
    EXPECT_FALSE(imported.mapLoaded());
    EXPECT_EQ(imported.session().show.playTSec, 42.5);
    controller.reset();

    ports = FakeFieldPorts{};
    importKvtAtHub(package, fake.preferences, fake.folders, fake.images);
    FieldController& c = open({.scenarioId = "S01", .resume = true});
    EXPECT_TRUE(frame(c) == importedFrame);
    EXPECT_EQ(GpsSide::of(c.session()), packed);
    EXPECT_EQ(ports.lastToast(), "Session restored");
    EXPECT_EQ(GpsSide::of(KvtExchange::unpack(c.packKvtBytes()).snapshot), packed);

    c.setBackgroundFile(writeImageFile());
    const std::optional<KvtSnapshot> saved = LocalSessionStore(fake.folders).loadSession();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->session.rawGpsPoints, packed.fixes);
    EXPECT_EQ(saved->session.metricSeries, packed.series);
}

// A track the field screen changed since, without a map to save the session with, is what goes
// on: the saved session no longer stands for it.
TEST_F(FieldStartupTest, ResumeKeepsATrackChangedSinceTheSessionWithoutAMapWasSaved) {
    importKvtAtHub(gpsOnlyPackage(), fake.preferences, fake.folders, fake.images);
    tracks().replaceCurrent(fixes(4));
    FieldController& c = open({.scenarioId = "S01", .resume = true});
    EXPECT_EQ(c.session().tracks.rawGps, fixes(4));
    EXPECT_FALSE(c.session().tracks.metricSeries);
    EXPECT_EQ(ports.lastToast(), "No saved session — load a map or Import .kvt");
}

TEST_F(FieldStartupTest, AnImportedActivityIsReadInsteadOfAnySavedSessionOrTrack) {
    leaveSavedSession();
    tracks().replaceCurrent(fixes(7));
    FieldController& c =
        open({.scenarioId = "S01", .importBytes = gpxOf(4), .importFileName = "run.gpx"});
    // Neither restored, nor reset, nor read from the current track: the file's four fixes, which
    // replace the saved session and its map once applied.
    EXPECT_FALSE(c.mapLoaded());
    EXPECT_EQ(c.session().tracks.rawGps.size(), 4u);
    const LocalSessionStore store(fake.folders);
    EXPECT_FALSE(store.hasPersistedSession());
    ASSERT_TRUE(store.loadSession());
    EXPECT_EQ(store.loadSession()->session.rawGpsPoints.size(), 4u);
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
