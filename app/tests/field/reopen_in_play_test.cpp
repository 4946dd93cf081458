#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "app/field/map_paint_assembly.h"
#include "app/services/import_kvt_at_hub.h"
#include "app/services/local_session_store.h"
#include "app/tests/field/field_fixture.h"
#include "base/enum_names.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

// An analysis left with its track shown comes back as it was: Continue, or its package restored
// at the hub and then Continue, opens the route's last cube in the play stage with every mode's
// track drawn, and the Show command does what it did before the screen was left. That cube's
// own stage is the track stage, where the map plan draws no GPS track.

namespace korvalt::field_test {
namespace {

// The picture taken as north up at one pixel a metre, its pixel (400, 300) at 60° N, 30° E.
GpsPoint gpsAt(const Pixel& p) {
    constexpr double kMetresPerDegLat = 111195.0;
    const double metresPerDegLon = kMetresPerDegLat * std::cos(60.0 * std::numbers::pi / 180.0);
    return {60.0 + (300.0 - p.y) / kMetresPerDegLat, 30.0 + (p.x - 400.0) / metresPerDegLon};
}

constexpr Pixel kStart{100, 250};
constexpr Pixel kFinish{900, 250};

// What the user sees of Show and the track at a moment.
struct ShownResult {
    FieldStage stage = FieldStage::mode;
    std::string cube;
    bool trackLine = false;
    bool mapChoice = false;
    std::optional<std::string> banner;
    std::string label;
    // The points of every mode track the map stage is given to draw.
    std::vector<std::vector<PixelTrackPoint>> painted;
    bool operator==(const ShownResult&) const = default;
};

void PrintTo(const ShownResult& r, std::ostream* os) {
    *os << "{stage " << enumName(r.stage) << ", cube " << r.cube << ", track line " << r.trackLine
        << ", map choice " << r.mapChoice << ", banner " << r.banner.value_or("(none)") << ", "
        << r.painted.size() << " tracks painted}";
}

enum class ComesBack { continueSession, packageAtTheHub };

class ReopenedStageTest : public FieldFixture {
  protected:
    ReopenedStageTest() {
        runAsTheWindow();
        // As the shipped catalogue has them: the route's last cube waits for the planned track
        // made from the run, and offers Show and Play until then.
        putCatalogue({{.id = "CP01", .stage = "map", .output = "mapImage"},
                      {.id = "CP02", .stage = "course", .output = "coursePlan"},
                      {.id = "CP05", .stage = "track", .output = "plannedTrackFromGps"},
                      {.id = "CE01", .stage = "play"},
                      {.id = "CE02", .stage = "play"},
                      {.id = "CE04", .stage = "play"}},
                     {scenario("S03", sequence({cube("CP01"), cube("CP02"), cube("CP05")}))});
    }
    ~ReopenedStageTest() override {
        controller.reset();
        settleWrites();
    }

    static ShownResult shownOf(FieldController& c) {
        const FieldSession& s = c.session();
        ShownResult r;
        r.stage = s.scenario.stage;
        r.cube = s.scenario.selectedCube ? s.scenario.selectedCube->id : "";
        r.trackLine = s.show.showTrackLine;
        r.mapChoice = s.show.gpsShow && std::holds_alternative<GpsShowMap>(*s.show.gpsShow);
        r.banner = c.showModeBannerTitle();
        r.label = c.showActionLabel();
        const AnalysisMapPainterInput paint =
            analysisPaint(s, mapPaintFrame(s, ViewSize{800, 600}, 1.0, 0, 0));
        for (const PaintedModeTrack& track : paint.modeTracks) {
            r.painted.push_back(track.points);
        }
        return r;
    }

    static std::string savedStage(const std::string& text) {
        return Json::parse(text).value("fieldStage", std::string("(none)"));
    }

    // S03 at CP02 with a map and a course whose start and finish have their GPS positions, and
    // a run from the start to the finish: the georeference of the two makes the GPS-fact track
    // on the map.
    FieldController& courseWithTheRun() {
        FieldController& c = open({.scenarioId = "S03"});
        settleWrites();
        fake.images.setSize(1000, 500);
        c.setBackgroundFile(writeImageFile());
        settleWrites();
        runFrames();
        FieldSession& s = c.session();
        s.map.tip = kStart;
        c.onStart();
        s.map.tip = kFinish;
        c.onFinish();
        for (auto [mark, at] : {std::pair{&s.course.course.start, kStart},
                                std::pair{&s.course.course.finish, kFinish}}) {
            MapEntity placed;
            placed.pixel = at;
            placed.gps = gpsAt(at);
            *mark = placed;
        }
        // Two metres a second along the row of the start and finish, from 40 m before the start.
        for (int i = 0; i <= 440; ++i) {
            TrackPoint fix;
            const GpsPoint g = gpsAt({kStart.x - 40.0 + 2.0 * i, kStart.y});
            fix.lat = g.lat;
            fix.lon = g.lon;
            fix.t = fake.clock.nowUtc() + std::chrono::seconds(i);
            s.tracks.rawGps.push_back(fix);
        }
        c.rebuildTransformFromAnchors(false);
        runFrames();
        EXPECT_TRUE(s.tracks.modeTracks[WorkMode::gpsFact]);
        EXPECT_FALSE(s.tracks.modeTracks[WorkMode::mapPlan]);
        EXPECT_EQ(s.scenario.selectedCube->id, "CP02");
        EXPECT_EQ(s.scenario.stage, FieldStage::course);
        return c;
    }
    // The same moved on to CP05, the run shown there from the cube's own Show.
    FieldController& showTheTrack() {
        FieldController& c = courseWithTheRun();
        c.onScenarioNext();
        runFrames();
        EXPECT_EQ(c.session().scenario.selectedCube->id, "CP05");
        EXPECT_EQ(c.session().scenario.stage, FieldStage::track);
        tap(c, "Show:\nmap");
        runFrames();
        return c;
    }
    // A command of the top bar's row, by its label.
    static void tap(FieldController& c, const std::string& label) {
        for (const FieldAction& action : c.cubeActions()) {
            if (action.label == label) {
                ASSERT_TRUE(action.tappable()) << label;
                action.onTap();
                return;
            }
        }
        FAIL() << "no " << label;
    }
    // Exit, then a new screen that continues the saved session.
    FieldController& exitAndContinue(FieldController& left) {
        left.onExitField();
        settleWrites();
        controller.reset();
        settleWrites();
        renewPorts();
        FieldController& c = open({.scenarioId = "S03", .resume = true});
        settleWrites();
        runFrames();
        return c;
    }
};

class ReopenInPlayTest : public ReopenedStageTest,
                         public ::testing::WithParamInterface<ComesBack> {};

TEST_P(ReopenInPlayTest, TheTrackShownIsShownAgainAndShowDoesWhatItDid) {
    FieldController& left = showTheTrack();
    const ShownResult atExit = shownOf(left);
    ASSERT_EQ(atExit.stage, FieldStage::play);
    ASSERT_EQ(atExit.painted.size(), 1u);
    EXPECT_EQ(atExit.painted[0], left.session().tracks.modeTracks[WorkMode::gpsFact]->points);
    ASSERT_EQ(atExit.banner, "Track on map");
    // Show pressed while its result is on, before the screen is left.
    ASSERT_NO_FATAL_FAILURE(tap(left, "Show\u2022\nmap"));
    runFrames();
    const ShownResult pressedAtExit = shownOf(left);
    const std::string package = left.packKvtBytes();
    left.onExitField();
    settleWrites();
    ASSERT_EQ(savedStage(sessionText().value_or("{}")), "play");
    controller.reset();
    settleWrites();

    if (GetParam() == ComesBack::packageAtTheHub) {
        // A hub with nothing saved of its own takes the exported package in.
        LocalSessionStore(fake.folders).clearSession();
        importKvtAtHub(package, fake.preferences, fake.folders, fake.images);
    }
    renewPorts();
    FieldController& c = open({.scenarioId = "S03", .resume = true});
    settleWrites();
    runFrames();
    EXPECT_EQ(shownOf(c), atExit) << "not as it was left";

    ASSERT_NO_FATAL_FAILURE(tap(c, "Show\u2022\nmap"));
    runFrames();
    EXPECT_EQ(shownOf(c), pressedAtExit)
        << "Show does not do what it did before the screen was left";

    c.saveWriter().save();
    settleWrites();
    EXPECT_EQ(savedStage(sessionText().value_or("{}")), "play");
}

// The play stage is held for the cube it was left on and no longer: going back to the cube
// before takes that cube's own stage, and a session left in another stage, or left in the play
// stage at a cube that offers no Show (a package's progress can name any), opens in its cube's.
TEST_F(ReopenedStageTest, OnlyThePlayStageOfTheCubeLeftIsHeld) {
    {
        FieldController& c = exitAndContinue(showTheTrack());
        ASSERT_EQ(c.session().scenario.stage, FieldStage::play);
        c.onScenarioBack();
        runFrames();
        EXPECT_EQ(c.session().scenario.selectedCube->id, "CP02");
        EXPECT_EQ(c.session().scenario.stage, FieldStage::course);
        controller.reset();
        settleWrites();
        renewPorts();
    }
    {
        // Left in the course stage with a course and a track, but no Show result.
        FieldController& left = courseWithTheRun();
        left.saveWriter().save();
        settleWrites();
        ASSERT_EQ(savedStage(sessionText().value_or("{}")), "course");
        FieldController& c = exitAndContinue(left);
        EXPECT_EQ(c.session().scenario.selectedCube->id, "CP02");
        EXPECT_EQ(c.session().scenario.stage, FieldStage::course);
        EXPECT_FALSE(c.session().show.showTrackLine);
        EXPECT_TRUE(shownOf(c).painted.empty());
        controller.reset();
        settleWrites();
        renewPorts();
    }
    // The track shown at CP05, its package's progress moved back to CP02, whose Next is open.
    FieldController& left = showTheTrack();
    KvtUnpackResult package = KvtExchange::unpack(left.packKvtBytes());
    ASSERT_TRUE(package.imageBytes && package.snapshot.session.scenario);
    ScenarioProgress& progress = package.snapshot.session.scenario->progress;
    progress = progress.copyWith({.completedCubes = InsertionOrderedSet<std::string>{"CP01"}});
    left.onExitField();
    settleWrites();
    controller.reset();
    settleWrites();
    LocalSessionStore(fake.folders).clearSession();
    importKvtAtHub(KvtExchange::pack(package.imageBytes, package.snapshot), fake.preferences,
                   fake.folders, fake.images);
    renewPorts();
    FieldController& c = open({.scenarioId = "S03", .resume = true});
    settleWrites();
    runFrames();
    EXPECT_EQ(c.session().scenario.selectedCube->id, "CP02");
    EXPECT_EQ(c.session().scenario.stage, FieldStage::course);
}

INSTANTIATE_TEST_SUITE_P(Ways, ReopenInPlayTest,
                         ::testing::Values(ComesBack::continueSession, ComesBack::packageAtTheHub),
                         [](const ::testing::TestParamInfo<ComesBack>& info) {
                             return info.param == ComesBack::continueSession
                                        ? std::string("Continue")
                                        : std::string("PackageAtTheHubThenContinue");
                         });

}  // namespace
}  // namespace korvalt::field_test
