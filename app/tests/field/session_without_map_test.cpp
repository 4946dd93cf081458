// What the user imported before any map: an activity, or a package that comes without its map,
// applied over a saved session the user agreed to replace. However the screen is left (Exit, the
// window's close, a kill once the import's set is written), the next start continues the import
// with its channels, never the older session, and the current track keeps the imported fixes.
// An import not applied leaves the older session whole. Run on the window's thread, whose writes
// the flush line publishes and the writer hears of later, and with the test's thread flushing its
// own, as when the line has caught up before the work aside writes.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/services/import_kvt_at_hub.h"
#include "app/services/local_session_store.h"
#include "app/services/track_store.h"
#include "app/tests/field/field_fixture.h"
#include "app/tests/support/saved_set_kills.h"
#include "base/iso8601.h"
#include "base/pending_files.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt::field_test {
namespace {

namespace fs = std::filesystem;
namespace kills = saved_set_kills;
using namespace std::chrono_literals;

// A GPX run of `count` fixes a second apart with the heart rate of each.
std::string heartRateGpx(int count, double lat0) {
    std::string gpx =
        "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\" "
        "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\"><trk><trkseg>";
    for (int i = 0; i < count; ++i) {
        char line[320];
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.6f\" lon=\"30.100000\"><time>2024-05-01T10:00:%02dZ</time>"
                      "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>%d</gpxtpx:hr>"
                      "</gpxtpx:TrackPointExtension></extensions></trkpt>",
                      lat0 + i * 1e-4, i, 120 + i);
        gpx += line;
    }
    return gpx + "</trkseg></trk></gpx>";
}

// What of a session the import brings: its fixes and its channels (as their text: a scalar the
// activity gave as an instant reads back from the session as its text).
struct ImportedRun {
    std::vector<TrackPoint> fixes;
    std::optional<std::string> series;
    bool operator==(const ImportedRun&) const = default;
};

std::string fixesText(const std::vector<TrackPoint>& fixes) {
    return std::to_string(fixes.size()) + " fixes" +
           (fixes.empty() ? "" : " from lat " + std::to_string(fixes.front().lat));
}

void PrintTo(const ImportedRun& r, std::ostream* os) {
    *os << fixesText(r.fixes) << ", "
        << (r.series ? "channels " + *r.series : std::string("no channels"));
}

class SessionWithoutMapTest : public FieldFixture,
                              public ::testing::WithParamInterface<TestThread> {
  protected:
    SessionWithoutMapTest() {
        runAs(GetParam());
        putStandardCatalogue();
    }

    kills::SavedFiles saved() const { return kills::savedFiles(fake.folders); }

    // The saved session the import replaces: S01 on a map, with a start and five fixes.
    kills::SavedFiles leaveOlderSession() {
        putBack(nothingSaved());
        renewPorts();
        FieldController& c = open({.scenarioId = "S01"});
        settleWrites();
        c.setBackgroundFile(writeImageFile());
        MapEntity start;
        start.pixel = Pixel{120, 80};
        c.session().course.course.start = start;
        for (int i = 0; i < 5; ++i) {
            TrackPoint fix;
            fix.lat = 59.0 + i * 1e-4;
            fix.lon = 30.0;
            fix.t = fake.clock.nowUtc() + i * 1s;
            c.session().tracks.rawGps.push_back(fix);
        }
        c.onLifecycle(FieldLifecycle::paused);
        endTheScreen();
        renewPorts();
        const kills::SavedFiles files = saved();
        EXPECT_TRUE(LocalSessionStore(fake.folders).hasPersistedSession());
        return files;
    }

    // Where the hub restores a package: aside, on a thread of the hub's work, or in one step on
    // the window's thread, as a sheet shown without the hub does.
    enum class RestoreWay { aside, inOneStep };
    std::vector<RestoreWay> restoreWays() const {
        if (!runsAsTheWindow()) {
            return {RestoreWay::aside};
        }
        return {RestoreWay::aside, RestoreWay::inOneStep};
    }
    void restoreAtHub(const std::string& package, RestoreWay way) {
        const auto restore = [&] {
            importKvtAtHub(package, fake.preferences, fake.folders, fake.images);
        };
        if (way == RestoreWay::aside) {
            elsewhere(restore);
        } else {
            restore();
        }
    }

    // The files put back as the test left them before the program starts.
    static void putBack(const kills::SavedFiles& files) {
        elsewhere([&] { kills::putBack(files); });
    }

    kills::SavedFiles nothingSaved() const {
        kills::SavedFiles none = saved();
        for (auto& [file, bytes] : none) {
            bytes.reset();
        }
        return none;
    }

    // A GPS-fact run of S01 packed without its map: fixes with their metric series.
    std::string gpsOnlyPackage() const {
        Json json = parseJson(
            *readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json"));
        json["scenario"]["id"] = "S01";
        Json fixes = Json::array();
        for (int i = 0; i < 40; ++i) {
            fixes.push_back({{"lat", 58.5 + i * 1e-5},
                             {"lon", 30.31},
                             {"t", formatIsoUtc(parseIsoInstant("2024-05-01T09:00:00Z",
                                                                fake.clock.localZone()) +
                                                i * 1s)}});
        }
        json["rawGpsPoints"] = fixes;
        return KvtExchange::pack(std::nullopt, KvtSnapshot::fromJson(json));
    }

    static ImportedRun runOf(const FieldSession& s) {
        const auto& series = s.tracks.metricSeries;
        return {s.tracks.rawGps,
                series ? std::optional(series->toJson().dump()) : std::optional<std::string>()};
    }

    // The next start, continuing: what it opens, and the current track it leaves.
    struct NextStart {
        bool offered = false;
        bool map = false;
        bool course = false;
        ImportedRun run;
        std::vector<TrackPoint> currentTrack;
    };
    NextStart continueAtNextStart() {
        renewPorts();
        NextStart next;
        next.offered = LocalSessionStore(fake.folders).hasSessionToContinue();
        FieldController& c = open({.scenarioId = "S01", .resume = true});
        settleWrites();
        const FieldSession& s = c.session();
        next.map = c.mapLoaded() || fileExists(LocalSessionStore(fake.folders).mapImageFile());
        next.course = s.course.course.start && s.course.course.start->pixel;
        next.run = runOf(s);
        endTheScreen();
        next.currentTrack = TrackStore(fake.folders).loadCurrent().points;
        return next;
    }
};

struct ImportWay {
    const char* name;
    std::string bytes;
    const char* fileName;
};

// Opened at the hub, after the user agreed to replace the saved session: the field screen
// starts on the file (a package under a name that is not a package's comes this way too).
TEST_P(SessionWithoutMapTest, AnImportAppliedBeforeAnyMapIsWhatTheNextStartContinues) {
    const ImportWay imports[] = {
        {"an activity", heartRateGpx(6, 61.0), "run.gpx"},
        {"a package without its map", gpsOnlyPackage(), "run.pkg"},
    };
    struct Leaving {
        const char* name;
        // Leaves the screen `c`; none: killed (kill -9) once the import's set is written.
        std::function<void(FieldController& c)> leave;
    };
    const Leaving leavings[] = {
        {"Exit", [](FieldController& c) { c.onExitField(); }},
        {"the window's close", [](FieldController& c) { c.onExitField(false); }},
        {"the screen's end alone", [](FieldController&) {}},
        {"a kill after the import's set", {}},
    };
    for (const ImportWay& way : imports) {
        const auto importing = [&] {
            return FieldLaunch{
                .scenarioId = "S01", .importBytes = way.bytes, .importFileName = way.fileName};
        };
        // What the screen shows once the import is applied, into no saved session at all.
        putBack(nothingSaved());
        const ImportedRun imported = runOf(open(importing()).session());
        endTheScreen();
        ASSERT_FALSE(imported.fixes.empty());
        ASSERT_TRUE(imported.series) << way.name << ": the import brought no channels";

        for (const Leaving& leaving : leavings) {
            SCOPED_TRACE(std::string(way.name) + ", left by " + leaving.name);
            const kills::SavedFiles older = leaveOlderSession();
            if (leaving.leave) {
                FieldController& c = open(importing());
                ASSERT_EQ(runOf(c.session()), imported);
                leaving.leave(c);
                settleWrites();
                endTheScreen();
            } else {
                // The child ends without the screen's end: nothing after the import's own set,
                // which the flush line has finished.
                ASSERT_EQ(kills::runKilledAt(1'000'000,
                                             [&] {
                                                 open(importing());
                                                 settleWrites();
                                                 return runOf(controller->session()) == imported;
                                             }),
                          kills::ChildEnd::finished);
            }
            ASSERT_NE(saved(), older) << "the import was not saved";

            const NextStart next = continueAtNextStart();
            EXPECT_TRUE(next.offered) << "no saved session to continue";
            EXPECT_FALSE(next.map) << "the older session's map came back";
            EXPECT_FALSE(next.course) << "the older session's course came back";
            EXPECT_EQ(next.run, imported);
            EXPECT_TRUE(next.currentTrack == imported.fixes)
                << "the current track was rewritten with another session's fixes: "
                << fixesText(next.currentTrack);
        }
    }
}

// The import not applied (its channel sheet cancelled, a file that does not read) replaces
// nothing: the older session, its map and its track stay as they were and Continue opens them.
TEST_P(SessionWithoutMapTest, AnImportNotAppliedKeepsTheOlderSessionWhole) {
    const ImportWay imports[] = {
        {"the channel sheet cancelled", heartRateGpx(6, 61.0), "run.gpx"},
        {"a package that does not read", std::string("PK\x03\x04") + " not a zip", "run.pkg"},
    };
    for (const ImportWay& way : imports) {
        SCOPED_TRACE(way.name);
        const kills::SavedFiles older = leaveOlderSession();
        ports.keepOfferedChannels = false;
        FieldController& c =
            open({.scenarioId = "S01", .importBytes = way.bytes, .importFileName = way.fileName});
        if (!ports.metricAnswers.empty()) {
            ports.metricAnswers.front()(std::nullopt);
            EXPECT_EQ(ports.toasts.at(ports.toasts.size() - 2), "Import cancelled");
        }
        c.onExitField();
        settleWrites();
        endTheScreen();
        EXPECT_TRUE(saved() == older) << "the older session was not kept whole";

        const NextStart next = continueAtNextStart();
        EXPECT_TRUE(next.map);
        EXPECT_TRUE(next.course);
        EXPECT_EQ(next.run.fixes.size(), 5u);
    }
}

// A session without its map restored at the hub, then an activity imported into it: the saved
// session goes with the activity, not a session.json of the package beside the activity's
// fixes, so that Continue opens the activity with its channels.
TEST_P(SessionWithoutMapTest, AnActivityImportedIntoARestoredSessionWithoutAMapIsSavedWithIt) {
    for (const RestoreWay way : restoreWays()) {
        SCOPED_TRACE(way == RestoreWay::aside ? "restored aside" : "restored in one step");
        renewPorts();
        restoreAtHub(gpsOnlyPackage(), way);
        FieldController& c = open({.scenarioId = "S01", .resume = true});
        ASSERT_EQ(ports.lastToast(), "Session restored");
        ASSERT_EQ(c.session().tracks.rawGps.size(), 40u);
        c.importFromBytes(heartRateGpx(8, 62.0), "second.gpx");
        const ImportedRun imported = runOf(c.session());
        ASSERT_EQ(imported.fixes.size(), 8u);
        ASSERT_TRUE(imported.series);
        c.onExitField();
        settleWrites();
        endTheScreen();

        const NextStart next = continueAtNextStart();
        EXPECT_TRUE(next.offered);
        EXPECT_FALSE(next.map);
        EXPECT_EQ(next.run, imported);
        EXPECT_TRUE(next.currentTrack == imported.fixes) << fixesText(next.currentTrack);
    }
}

// A session restored without its map is saved as the screen changes it: the Show chart picked
// there is what Continue opens next, not the one the package came with.
TEST_P(SessionWithoutMapTest, ASessionRestoredWithoutItsMapKeepsWhatIsChangedInIt) {
    for (const RestoreWay way : restoreWays()) {
        SCOPED_TRACE(way == RestoreWay::aside ? "restored aside" : "restored in one step");
        renewPorts();
        restoreAtHub(gpsOnlyPackage(), way);
        FieldController& c = open({.scenarioId = "S01", .resume = true});
        ASSERT_EQ(ports.lastToast(), "Session restored");
        ASSERT_TRUE(c.session().show.gpsShow);
        ASSERT_TRUE(std::holds_alternative<GpsShowMetric>(*c.session().show.gpsShow));
        c.showGpsChart(GpsShowSelection(GpsShowDistance{}));
        ASSERT_TRUE(std::holds_alternative<GpsShowDistance>(*c.session().show.gpsShow));
        c.onExitField();
        settleWrites();
        endTheScreen();

        renewPorts();
        FieldController& again = open({.scenarioId = "S01", .resume = true});
        ASSERT_EQ(ports.lastToast(), "Session restored");
        ASSERT_TRUE(again.session().show.gpsShow);
        EXPECT_TRUE(std::holds_alternative<GpsShowDistance>(*again.session().show.gpsShow))
            << "the chart picked in the restored session was not saved";
        EXPECT_EQ(again.session().tracks.rawGps.size(), 40u);
        endTheScreen();
    }
}

// A fresh scenario holds nothing the user brought: nothing of it is saved without a map, so
// the hub asks about no session that is not there.
TEST_P(SessionWithoutMapTest, AFreshScenarioWithoutAMapSavesNoSession) {
    FieldController& c = open({.scenarioId = "S01"});
    advance(15s);
    settleWrites();
    c.onLifecycle(FieldLifecycle::hidden);
    settleWrites();
    c.onExitField();
    settleWrites();
    endTheScreen();
    EXPECT_FALSE(LocalSessionStore(fake.folders).hasSessionToContinue());
}

INSTANTIATE_TEST_SUITE_P(BothWays, SessionWithoutMapTest,
                         ::testing::Values(TestThread::window, TestThread::flushesItsOwn),
                         testThreadName);

}  // namespace
}  // namespace korvalt::field_test
