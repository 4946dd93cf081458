/*
 * Checks the Show command of a field session: its label before and after a press, whether a press
 * shows something at once or asks through a chooser, and which stored Show choices survive a
 * restore. The tests open scenario S01 on the fixture's fake ports, fill the session's tracks by
 * hand and read back the show state and the toasts. The fixture owns the controller, so a
 * reference to it dies with controller.reset(), and a test that needs one after that opens
 * another.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/services/local_session_store.h"
#include "app/tests/field/field_fixture.h"
#include "base/enum_names.h"
#include "core/models/pixel_track.h"

namespace korvalt::field_test {
namespace {

// This is 10:00 UTC, the same instant as the t0 written into the metric series below, so fixes and
// series share one start.
const Instant kShowT0 =
    std::chrono::sys_days{std::chrono::year{2026} / 5 / 1} + std::chrono::hours(10);

// The cast drops anything below a millisecond: 10 gives 10:00:10.000, and 0.0015 gives one
// millisecond. A lat of 60.001 instead of 60.0 puts a fix about 111 m further north.
TrackPoint showFixAt(double sec, double lat = 60.0, double lon = 30.0) {
    TrackPoint p;
    p.lat = lat;
    p.lon = lon;
    p.t = kShowT0 + std::chrono::milliseconds(static_cast<std::int64_t>(sec * 1000));
    p.accuracyM = 4.0;
    return p;
}

class ShowCommandsTest : public FieldFixture {
  protected:
    ShowCommandsTest() { putStandardCatalogue(); }

    FieldController& openIn(WorkMode mode) {
        FieldController& c = open({.scenarioId = "S01"});
        c.applyWorkModeLocally(mode);
        return c;
    }
    // The track is filed under the mode given, which need not be the session's own: the GPS-fact
    // cases below store a map-plan track.
    void addMapAndTrack(FieldController& c, WorkMode mode) {
        c.setBackgroundFile(writeImageFile());
        c.session().tracks.modeTracks[mode] =
            PixelTrack{PixelTrackSource::manualB, {{10, 10, 0}, {200, 120, 300}}};
    }
    // Counts the completions logged for one code, so a repeated report shows as 2. No active log
    // gives 0, the same as a log without such an event.
    int reports(const std::string& code) const {
        const auto log = activeLog();
        if (!log) {
            return 0;
        }
        return static_cast<int>(
            std::count_if(log->events.begin(), log->events.end(), [&](const ScenarioLogEvent& e) {
                return e.kind == ScenarioLogEventKind::cubeComplete && e.cubeId == code;
            }));
    }
};

// One row per starting state: the label before the press, what the press does, the label after.
TEST_F(ShowCommandsTest, TheShowCommandByState) {
    {
        SCOPED_TRACE("map plan, route open, map and track");
        FieldController& c = openIn(WorkMode::mapPlan);
        addMapAndTrack(c, WorkMode::mapPlan);
        EXPECT_EQ(c.showActionLabel(), "Show:\nmap");
        c.onShowAction();
        EXPECT_TRUE(c.session().show.showTrackLine);
        ASSERT_TRUE(c.session().show.gpsShow);
        EXPECT_TRUE(std::holds_alternative<GpsShowMap>(*c.session().show.gpsShow));
        EXPECT_EQ(ports.lastToast(), "Show: saved tracks_show.html");
        EXPECT_NE(std::find(ports.toasts.begin(), ports.toasts.end(), "Show: all mode tracks…"),
                  ports.toasts.end());
        EXPECT_EQ(reports("CE01"), 1);
        EXPECT_EQ(c.showActionLabel(), "Show\u2022\nmap");
        EXPECT_FALSE(c.showChartView());
        const auto toasts = ports.toasts.size();
        // The map is already shown, so the second press adds no toast and no second CE01 report.
        c.onShowAction();
        EXPECT_EQ(ports.toasts.size(), toasts);
        EXPECT_EQ(reports("CE01"), 1);
        EXPECT_TRUE(ports.showChoosers.empty());
        // The controller goes before the ports it was using are replaced, and c dangles from here.
        // Fresh ports start the next state with no toasts or choosers.
        controller.reset();
        ports = FakeFieldPorts{};
    }
    {
        SCOPED_TRACE("GPS fact, no map, two fixes");
        FieldController& c = openIn(WorkMode::gpsFact);
        // Two fixes without a map leave distance as the one thing to show, so the press opens it
        // directly and no chooser appears.
        c.session().tracks.rawGps = {showFixAt(0), showFixAt(10, 60.001)};
        EXPECT_EQ(c.showActionLabel(), "Show:\ndist");
        c.onShowAction();
        ASSERT_TRUE(c.session().show.gpsShow);
        EXPECT_TRUE(std::holds_alternative<GpsShowDistance>(*c.session().show.gpsShow));
        EXPECT_FALSE(c.session().show.showTrackLine);
        EXPECT_EQ(ports.lastToast(), "GPS distance");
        EXPECT_EQ(c.showActionLabel(), "Show\u2022\ndist");
        EXPECT_EQ(c.showModeBannerTitle(), "GPS distance");
        EXPECT_TRUE(ports.showChoosers.empty());
        controller.reset();
        ports = FakeFieldPorts{};
    }
    {
        SCOPED_TRACE("GPS fact with map, tracks and fixes");
        FieldController& c = openIn(WorkMode::gpsFact);
        addMapAndTrack(c, WorkMode::mapPlan);
        c.session().tracks.rawGps = {showFixAt(0), showFixAt(10, 60.001)};
        EXPECT_EQ(c.showActionLabel(), "Show…");
        c.onShowAction();
        ASSERT_EQ(ports.showChoosers.size(), 1u);
        EXPECT_TRUE(ports.showChoosers[0].flags.map);
        EXPECT_TRUE(ports.showChoosers[0].flags.distance);
        // Opening the chooser decides nothing: gpsShow stays empty until done is called with a
        // selection.
        EXPECT_FALSE(c.session().show.gpsShow);
        // The choice comes back later and opens its chart.
        ports.showChoosers[0].done(GpsShowSelection(GpsShowDistance{}));
        ASSERT_TRUE(c.session().show.gpsShow);
        EXPECT_TRUE(std::holds_alternative<GpsShowDistance>(*c.session().show.gpsShow));
        controller.reset();
        ports = FakeFieldPorts{};
    }
    {
        SCOPED_TRACE("GPS fact, nothing");
        FieldController& c = openIn(WorkMode::gpsFact);
        EXPECT_EQ(c.showActionLabel(), "Show");
        c.onShowAction();
        EXPECT_EQ(ports.lastToast(), "Show: nothing complete to display");
        EXPECT_FALSE(c.session().show.gpsShow);
    }
}

TEST_F(ShowCommandsTest, AChooserAnswerAfterTheScreenWentDoesNothing) {
    FieldController& c = openIn(WorkMode::gpsFact);
    addMapAndTrack(c, WorkMode::mapPlan);
    c.session().tracks.rawGps = {showFixAt(0), showFixAt(10, 60.001)};
    c.onShowAction();
    ASSERT_EQ(ports.showChoosers.size(), 1u);
    // The callback is copied out and called once its controller is destroyed. No session is left
    // to inspect, so the test asks only that the call returns.
    auto done = ports.showChoosers[0].done;
    controller.reset();
    done(GpsShowSelection(GpsShowDistance{}));
    SUCCEED();
}

class ShowRestoreTest : public ShowCommandsTest {
  protected:
    // A snapshot of a GPS-fact session with a map, edited as JSON and restored into a fresh
    // controller.
    FieldController& restore(const std::function<void(Json&)>& edit) {
        FieldController& c = openIn(WorkMode::gpsFact);
        addMapAndTrack(c, WorkMode::mapPlan);
        c.session().tracks.rawGps = {showFixAt(0), showFixAt(10, 60.001)};
        Json json = c.captureKvtSnapshot().toJson();
        edit(json);
        // Dumping and parsing again takes the edited snapshot through its text form. The result is
        // a separate value, so it outlives the controller it was captured from.
        const KvtSnapshot back = KvtSnapshot::fromJson(Json::parse(json.dump()));
        controller.reset();
        ports = FakeFieldPorts{};
        FieldController& fresh = open({.scenarioId = "S01"});
        fresh.applySessionFromSnapshot(back, fake.images.decode("x"),
                                       LocalSessionStore(fake.folders).mapImageFile());
        return fresh;
    }
};

TEST_F(ShowRestoreTest, AStoredCompassChoiceWithoutEventsComesBackOff) {
    FieldController& c = restore([](Json& json) {
        // The session has fixes and a map but nothing logged for a compass, so the stored choice
        // is dropped, and the track line stored as true is cleared with it.
        json["gpsShow"] = Json{{"kind", "compass"}};
        json["showTrackLine"] = true;
    });
    EXPECT_FALSE(c.session().show.gpsShow);
    EXPECT_FALSE(c.session().show.showTrackLine);
    EXPECT_FALSE(c.showModeBannerTitle());
}

TEST_F(ShowRestoreTest, AMetricChannelTheCatalogueDoesNotKnowIsNeverOffered) {
    FieldController& c = restore([](Json& json) {
        // Three samples, at 10:00:00, 10:00:01 and 10:00:02, for two channels. The series must
        // still load although one name is unknown, with hr as the only metric offered.
        json["metricSeries"] = Json{{"t0", "2026-05-01T10:00:00Z"},
                                    {"tSec", Json::array({0.0, 1.0, 2.0})},
                                    {"series", Json{{"hr", Json::array({120, 130, 140})},
                                                    {"brainwaves", Json::array({1, 2, 3})}}}};
        json["gpsShow"] = Json{{"kind", "metric"}, {"channel", "hr"}};
    });
    ASSERT_TRUE(c.session().tracks.metricSeries);
    std::vector<FieldAction> row;
    ASSERT_NO_THROW(row = c.stageActions(FieldStage::play));
    ASSERT_NO_THROW((void)c.showChartView());
    std::vector<std::string> metrics;
    for (const auto& choice : c.availableShowChoices()) {
        if (const auto* metric = std::get_if<GpsShowMetric>(&choice.selection)) {
            metrics.emplace_back(enumName(metric->channel));
        }
    }
    EXPECT_EQ(metrics, (std::vector<std::string>{"hr"}));
    const auto view = c.showChartView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->charts.size(), 1u);
}

}  // namespace
}  // namespace korvalt::field_test
