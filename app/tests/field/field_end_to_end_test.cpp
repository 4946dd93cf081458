/*
 * Carries one session through import, anchoring, packing, Exit and resume, and checks what
 * survives each hand-over. The picture bytes, the fixes and the transform are kept in locals,
 * because the first controller is destroyed halfway and the later checks need something to compare
 * with. The package is judged by unpacking it, the saved session by opening a second controller
 * over the same stores.
 */
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "core/import/activity_import.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt::field_test {
namespace {

class FieldEndToEndTest : public FieldFixture {
  protected:
    FieldEndToEndTest() {
        putStandardCatalogue();
        // The picture bytes used below are no real image: the 64 and 48 checked before and after
        // the resume come from here, so this must precede loading the map.
        fake.images.setSize(64, 48);
    }
};

MapEntity fixedInGpsMode(GpsPoint gps, Pixel pixel) {
    MapEntity m;
    m.gps = gps;
    m.pixel = pixel;
    m.gpsFixedFromGpsMode = true;
    m.gpsTrustLevel = GpsTrustLevel::ok;
    return m;
}

// Through the real stores: a map, an activity, a georeference, a package, Exit, and the same
// session resumed by a second screen.
TEST_F(FieldEndToEndTest, ASessionTravelsThroughPackageAndResume) {
    const std::string png = "\x89PNG\r\n\x1a\n64x48 map";
    FieldController& c = open({.scenarioId = "S01"});
    c.setBackgroundFile(writeImageFile(png));
    ASSERT_EQ(c.session().map.imageWidthPx, 64);

    c.importFromBytes(gpxOf(20), "run.gpx");
    EXPECT_EQ(c.session().tracks.rawGps.size(), 20u);
    const std::string gpx = gpxOf(20);
    // The channel count is asked of the importer itself, so the expected toast follows what the
    // importer offers for these bytes.
    const auto offered =
        importGpxOrFit(std::span(reinterpret_cast<const std::uint8_t*>(gpx.data()), gpx.size()))
            .channels.size();
    EXPECT_EQ(ports.lastToast(),
              c.copy().metricImportDone(static_cast<std::int64_t>(offered), "GPX", 20));

    c.applyWorkModeLocally(WorkMode::gpsFact);
    // Finish lies north-east of start on the ground and 48 px right, 32 px up in the picture,
    // since pixel y grows downwards; both points are inside 64x48.
    c.session().course.course.start = fixedInGpsMode({60.0, 30.0}, {8, 40});
    c.session().course.course.finish = fixedInGpsMode({60.0019, 30.0019}, {56, 8});
    c.rebuildTransformFromAnchors();
    ASSERT_TRUE(c.session().georef.transform);
    ASSERT_TRUE(c.session().georef.activeSet);
    EXPECT_EQ(c.session().georef.activeSet->activeKeys, (std::vector<std::string>{"S", "F"}));

    const KvtUnpackResult unpacked = KvtExchange::unpack(c.packKvtBytes());
    EXPECT_EQ(unpacked.imageBytes, png);
    EXPECT_EQ(unpacked.snapshot.session.rawGpsPoints.size(), 20u);
    EXPECT_TRUE(unpacked.snapshot.start);
    EXPECT_TRUE(unpacked.snapshot.finish);
    ASSERT_TRUE(unpacked.snapshot.session.georeferenceActiveSet);
    EXPECT_EQ(unpacked.snapshot.session.georeferenceActiveSet->activeKeys,
              (std::vector<std::string>{"S", "F"}));

    // Copies, not references: the session they come from goes with the controller below.
    const SimilarityTransform first = *c.session().georef.transform;
    const std::vector<TrackPoint> fixes = c.session().tracks.rawGps;
    c.onExitField();
    controller.reset();

    // Fresh ports, so the last toast checked at the end can only come from the resumed screen.
    ports = FakeFieldPorts{};
    FieldController& resumed = open({.scenarioId = "S01", .resume = true});
    ASSERT_TRUE(resumed.mapLoaded());
    EXPECT_EQ(resumed.session().map.imageWidthPx, 64);
    EXPECT_EQ(resumed.session().map.imageHeightPx, 48);
    EXPECT_EQ(resumed.session().course.course.start->pixel, (Pixel{8, 40}));
    EXPECT_EQ(resumed.session().course.course.finish->pixel, (Pixel{56, 8}));
    ASSERT_EQ(resumed.session().tracks.rawGps.size(), fixes.size());
    ASSERT_TRUE(resumed.session().georef.transform);
    const SimilarityTransform& second = *resumed.session().georef.transform;
    // The transforms are compared by where they put each fix, to a millionth of a pixel, which
    // also pairs the restored fixes with the old ones by index.
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const Pixel a = first.gpsToPixel(fixes[i].gps());
        const Pixel b = second.gpsToPixel(resumed.session().tracks.rawGps[i].gps());
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y, b.y, 1e-6);
    }
    EXPECT_EQ(ports.lastToast(), "Session restored");
}

}  // namespace
}  // namespace korvalt::field_test
