// A session exported as a package and imported back is the same session, and a mark without a
// GPS position stays without one: it never becomes a georeference anchor.

#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt::field_test {
namespace {

using namespace std::chrono_literals;

const SimilarityTransform kRoundTripTruth{{59.9, 30.3}, {400, 300}, 0.8, 0.2, {59.9, 30.3}};

class SessionRoundTripTest : public FieldFixture {
  protected:
    SessionRoundTripTest() {
        putCatalogue(standardCubes(), {scenario("S01", sequence({cube("CP01"), cube("CP02")}))});
    }

    // A map-plan session of every kind of content: a start placed on the map only (no GPS
    // position), a finish bound to a memorial place, two controls, two landmarks with positions
    // and one without, a GPS track, a planned track, fit locks with a clock offset, leg comments.
    FieldController& openFilled(WorkMode mode = WorkMode::mapPlan) {
        FieldController& c = open({.scenarioId = "S01"});
        c.setBackgroundFile(writeImageFile());
        c.applyWorkModeLocally(mode);
        auto& s = c.session();
        MapEntity start;
        start.pixel = Pixel{120, 500};
        MapEntity finish;
        finish.pixel = Pixel{640, 90};
        finish.gps = kRoundTripTruth.pixelToGps({640, 90});
        finish.gpsTrustLevel = GpsTrustLevel::ok;
        s.course.course.start = start;
        s.course.course.finish = finish;
        s.course.course.controls = {ControlEntity(1, {300, 320}), ControlEntity(2, {480, 200})};
        s.course.course.controls[0].kpNumber = 31;
        s.course.course.controls[1].kpNumber = 32;
        s.course.analysisCourse.start = Pixel{120, 500};
        for (const Pixel p : {Pixel{300, 320}, Pixel{480, 200}, Pixel{640, 90}}) {
            AnalysisControl a;
            a.pixel = p;
            a.isFinish = p.x == 640;
            s.course.analysisCourse.controls.push_back(a);
        }
        s.georef.landmarks = {
            LandmarkAnchor(1, kRoundTripTruth.pixelToGps({200, 150}), {200, 150},
                           fake.clock.nowUtc(), LandmarkUsage::inTransform,
                           {.trustLevel = GpsTrustLevel::ok, .sequence = 1}),
            LandmarkAnchor(2, kRoundTripTruth.pixelToGps({600, 450}), {600, 450},
                           fake.clock.nowUtc(), LandmarkUsage::inTransform,
                           {.trustLevel = GpsTrustLevel::weak, .sequence = 2}),
            LandmarkAnchor(3, GpsPoint{}, {350, 60}, fake.clock.nowUtc(), LandmarkUsage::validation,
                           {.sequence = 3}),
        };
        c.rebuildTransformFromAnchors(false);
        for (int i = 0; i <= 30; ++i) {
            const GpsPoint g = kRoundTripTruth.pixelToGps({120.0 + 17.0 * i, 500.0 - 13.0 * i});
            TrackPoint p;
            p.lat = g.lat;
            p.lon = g.lon;
            p.t = fake.clock.nowUtc() + std::chrono::seconds(i);
            s.tracks.rawGps.push_back(p);
        }
        // The run leaves the start from its first fix, so it is laid on the map as it would be
        // when imported.
        c.syncGpsToPixelTrack();
        s.tracks.modeTracks[WorkMode::mapPlan] =
            PixelTrack{PixelTrackSource::manualB, {{120, 500, 0}, {300, 320, 60}, {640, 90, 150}}};
        s.show.gpsFitOverlay = GpsFitOverlay{2.5, PunchLocks{{1, Pixel{302, 318}}}};
        s.course.legComments = {{0, "ridge"}, {2, "bog"}};
        s.modes.mapRotationDeg = 7.5;
        s.modes.mapRotationPivot = Pixel{400, 300};
        s.course.distanceKm = 3.4;
        c.syncParamsFromGeometry();
        return c;
    }

    // Exports the filled session, imports the package into a fresh screen and compares the two
    // snapshots key by key.
    void checkRoundTrip(WorkMode mode);
};

// Both work modes: a GPS-fact session made here is not finished (no finish time, the track not
// frozen), as every one is while the user works on it.
TEST_F(SessionRoundTripTest, AnExportedSessionImportsAsTheSameSession) {
    for (const WorkMode mode : {WorkMode::mapPlan, WorkMode::gpsFact}) {
        SCOPED_TRACE(enumName(mode));
        checkRoundTrip(mode);
    }
}

// A package written before by this program, its start and finish stored at (0, 0) without the
// GPS-mode flag, in GPS-fact mode: the marks read as marks without a position and neither
// becomes an anchor.
TEST_F(SessionRoundTripTest, OlderPackagesWithMarksAtZeroReadAsMarksWithoutPosition) {
    Json json = Json::parse(readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                          "session_snapshot_full.json")
                                .value_or("null"));
    for (const char* mark : {"start", "finish"}) {
        json[mark] = {{"gps", {{"lat", 0.0}, {"lon", 0.0}}}, {"pixel", json[mark]["pixel"]}};
    }
    json.erase("course");
    json["osId"] = "windows";
    json["gpsTrackFrozen"] = false;
    FieldController& c = open({.scenarioId = "S01"});
    c.applyKvtImport(KvtExchange::unpack(
        KvtExchange::pack(std::string("picture"), KvtSnapshot::fromJson(json))));
    const auto& s = c.session();
    ASSERT_EQ(s.scenario.workMode, WorkMode::gpsFact);
    for (const auto* mark : {&s.course.course.start, &s.course.course.finish}) {
        ASSERT_TRUE(*mark);
        EXPECT_TRUE((*mark)->pixel);
        EXPECT_FALSE((*mark)->gps.isPlausible());
        EXPECT_FALSE((*mark)->gpsFixedFromGpsMode);
    }
    for (const GeoreferenceAnchorRef& anchor : c.georefAnchorCatalog()) {
        EXPECT_NE(anchor.key, "S");
        EXPECT_NE(anchor.key, "F");
    }
    EXPECT_FALSE(s.tracks.gpsTrackFrozen);
}

void SessionRoundTripTest::checkRoundTrip(WorkMode mode) {
    FieldController& c = openFilled(mode);
    ASSERT_TRUE(c.session().georef.transform);
    const Json before = c.captureKvtSnapshot().toJson();
    const std::string package = c.packKvtBytes();
    controller.reset();

    FieldController& back = open({.scenarioId = "S01"});
    back.applyKvtImport(KvtExchange::unpack(package));
    const Json after = back.captureKvtSnapshot().toJson();
    for (const auto& [key, value] : before.items()) {
        if (key == "exportedAt") {
            continue;
        }
        ASSERT_TRUE(after.contains(key)) << key;
        EXPECT_EQ(after[key], value) << key;
    }
    EXPECT_EQ(after.size(), before.size());

    const auto& s = back.session();
    ASSERT_TRUE(s.course.course.start);
    EXPECT_FALSE(s.course.course.start->gps.isPlausible());
    std::vector<std::string> anchors;
    for (const GeoreferenceAnchorRef& anchor : back.georefAnchorCatalog()) {
        EXPECT_TRUE(anchor.gps.isPlausible()) << anchor.key;
        anchors.push_back(anchor.key);
    }
    EXPECT_EQ(anchors, (std::vector<std::string>{"F", "L1", "L2"}));
    controller.reset();
}

}  // namespace
}  // namespace korvalt::field_test
