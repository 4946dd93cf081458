/*
 * Checks how course marks and landmarks turn into a map georeference, and what is derived from it:
 * anchor counts, landmark usage and residuals, heading, north arrow and logged events. Marks and
 * positioned landmarks take their GPS from one known transform, so a fit over them has a known
 * answer. Tests edit the session directly and then call the controller, since the derived values
 * they check there change on a rebuild or sync and not on the edit itself.
 */
#include <cmath>
#include <numbers>

#include "app/tests/field/field_fixture.h"

namespace korvalt::field_test {
namespace {

// Positions about 60° N, 30° E, 100 m or more apart, bound to pixels of a north-up map.
const SimilarityTransform kTruth{{60.0, 30.0}, {320, 240}, 0.5, 0.0, {60.0, 30.0}};

// The position is computed from the pixel through kTruth, so marks made here agree with each other
// exactly and a fit should come out north-up with near-zero residuals.
MapEntity markAt(Pixel pixel, bool gpsFixed, std::optional<GpsTrustLevel> trust = std::nullopt,
                 std::optional<double> accuracy = std::nullopt) {
    MapEntity m;
    m.pixel = pixel;
    m.gps = kTruth.pixelToGps(pixel);
    m.gpsFixedFromGpsMode = gpsFixed;
    m.gpsTrustLevel = trust;
    m.accuracyM = accuracy;
    return m;
}

// A planned landmark gets position (0, 0) and no accuracy; others get 4.0 + id metres, so id 1 has
// 5.0. The residual of 99.0 is deliberately stale: a rebuild has to replace or clear it. Hint and
// sequence derive from the id so that a test can tell whether relabelling kept them.
LandmarkAnchor landmark(int id, Pixel pixel, std::optional<GpsTrustLevel> trust, bool planned) {
    return LandmarkAnchor(id, planned ? GpsPoint{0, 0} : kTruth.pixelToGps(pixel), pixel, Instant{},
                          LandmarkUsage::validation,
                          {.accuracyM = planned ? std::nullopt : std::optional(4.0 + id),
                           .trustLevel = trust,
                           .residualM = 99.0,
                           .sequence = id,
                           .hintText = "hint " + std::to_string(id)});
}

class GeoreferenceRebuildTest : public FieldFixture {
  protected:
    GeoreferenceRebuildTest() { putStandardCatalogue(); }

    FieldController& openWithMap() {
        FieldController& c = open({.scenarioId = "S01"});
        c.setBackgroundFile(writeImageFile());
        return c;
    }
};

TEST_F(GeoreferenceRebuildTest, CatalogueAndPlacedCountFollowTheMarksGpsOrigin) {
    FieldController& c = openWithMap();
    auto& course = c.session().course.course;
    course.start = markAt({100, 100}, false);
    course.start->gps = {0, 0};  // placed on the map plan: no position
    EXPECT_TRUE(c.georefAnchorCatalog().empty());

    course.start = markAt({100, 100}, false);  // bound to a memorial place: not fixed in GPS
    const auto catalog = c.georefAnchorCatalog();
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0].key, "S");
    EXPECT_EQ(catalog[0].trust, GpsTrustLevel::ok);
    // The catalogue takes a mark that has a position, while the placed count also wants it fixed
    // in GPS mode, so the same mark is listed yet counts as 0 until the flag below is set.
    EXPECT_EQ(c.georefPlacedAnchorCount(), 0);
    EXPECT_FALSE(c.singleGeorefAnchorPixel());

    course.start->gpsFixedFromGpsMode = true;
    EXPECT_EQ(c.georefPlacedAnchorCount(), 1);
    EXPECT_EQ(c.singleGeorefAnchorPixel(), (Pixel{100, 100}));
}

// One session, rebuilt in steps; each row says what the landmarks must read afterwards.
TEST_F(GeoreferenceRebuildTest, RelabellingWithAndWithoutATransform) {
    FieldController& c = openWithMap();
    auto& s = c.session();
    // Start and finish are 400 by 300 pixels apart, a 500-pixel baseline. Their accuracies of 3.0
    // and 8.0 sit on either side of the landmarks' 5.0 and 6.0, which makes the finish the worst
    // anchor.
    s.course.course.start = markAt({100, 100}, true, GpsTrustLevel::ok, 3.0);
    s.course.course.finish = markAt({500, 400}, true, GpsTrustLevel::ok, 8.0);
    s.georef.landmarks = {landmark(1, {300, 100}, GpsTrustLevel::bad, false),
                          landmark(2, {100, 400}, std::nullopt, false),
                          landmark(3, {400, 300}, std::nullopt, true)};
    c.rebuildTransformFromAnchors(false);
    ASSERT_TRUE(s.georef.transform);
    const auto& l = s.georef.landmarks;
    const struct {
        std::size_t index;
        LandmarkUsage usage;
        bool residual;
    } withTransform[] = {
        {0, LandmarkUsage::rejected, true},    // bad trust, whatever the fit did
        {1, LandmarkUsage::validation, true},  // no trust counts as weak
        {2, LandmarkUsage::validation, false}  // planned: no position, so no residual
    };
    for (const auto& row : withTransform) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(l[row.index].usage, row.usage);
        EXPECT_EQ(l[row.index].residualM.has_value(), row.residual);
        if (row.residual) {
            // The landmark came in with 99.0, so a value under 1 shows that the residual was
            // measured against the new fit.
            EXPECT_LT(*l[row.index].residualM, 1.0);
        }
    }
    ASSERT_TRUE(s.georef.maxActiveAnchorAccuracyM);
    EXPECT_GE(*s.georef.maxActiveAnchorAccuracyM, 8.0);
    EXPECT_TRUE(s.georef.events.empty());  // no event without logging

    // Without a transform: usage from trust alone, residuals gone, the rest kept.
    s.course.course.start.reset();
    s.course.course.finish.reset();
    // Dropping the bad landmark leaves ids 2 and 3, of which only 2 has a position: too little for
    // a transform. Index 1 below is therefore the planned landmark, id 3.
    s.georef.landmarks.erase(s.georef.landmarks.begin());
    c.onGeorefAnchorRemoved();
    EXPECT_FALSE(s.georef.transform);
    EXPECT_FALSE(s.georef.maxActiveAnchorAccuracyM);
    for (const LandmarkAnchor& a : s.georef.landmarks) {
        EXPECT_EQ(a.usage, landmarkUsageForTrust(a.trustLevel, true));
        EXPECT_FALSE(a.residualM);
        EXPECT_EQ(a.hintText, "hint " + std::to_string(a.id));
        EXPECT_EQ(a.sequence, a.id);
    }
    EXPECT_EQ(s.georef.landmarks[1].planKind, LandmarkPlanKind::ownPlanned);
}

TEST_F(GeoreferenceRebuildTest, HeadingAndNorthArrowFollowTheRotation) {
    FieldController& c = openWithMap();
    auto& s = c.session();
    SimilarityTransform turned = kTruth;
    turned.rotation = std::numbers::pi / 2;
    s.georef.transform = turned;
    c.syncDesktopCompassFromAnchors();
    ASSERT_TRUE(s.tracks.headingDeg);
    // A quarter turn of the map, pi / 2 or 90°, gives a heading of 360 - 90 = 270.
    EXPECT_NEAR(*s.tracks.headingDeg, 270.0, 1e-9);
    EXPECT_FALSE(s.tracks.compassBorderAlert);

    s.georef.activeSet = GeoreferenceActiveSet{GeoreferenceMethod::twoPoint, 2, {"S", "F"}};
    ASSERT_TRUE(c.mapNorthArrowDeg());
    EXPECT_NEAR(*c.mapNorthArrowDeg(), 270.0, 1e-9);
    // The transform is unchanged here; cutting the active set to a single anchor is what takes the
    // arrow away.
    s.georef.activeSet = GeoreferenceActiveSet{GeoreferenceMethod::twoPoint, 1, {"S"}};
    EXPECT_FALSE(c.mapNorthArrowDeg());

    s.georef.transform.reset();
    c.syncDesktopCompassFromAnchors();
    EXPECT_FALSE(s.tracks.headingDeg);
}

TEST_F(GeoreferenceRebuildTest, AChangeIsLoggedOnceAndTheHeadingDeltaTaken) {
    FieldController& c = openWithMap();
    auto& s = c.session();
    // With a fit heading of about 0, the delta is 10 - 0 = 10. The tolerance is wider than in the
    // heading test because this rotation is fitted from positions instead of being set.
    s.tracks.headingDeg = 10.0;
    s.course.course.start = markAt({100, 100}, true, GpsTrustLevel::ok);
    s.course.course.finish = markAt({500, 400}, true, GpsTrustLevel::ok);
    c.rebuildTransformFromAnchors();
    ASSERT_TRUE(s.georef.transform);
    EXPECT_EQ(s.georef.events.size(), 1u);
    ASSERT_TRUE(s.tracks.magneticNorthDeltaDeg);
    EXPECT_NEAR(*s.tracks.magneticNorthDeltaDeg, 10.0, 0.01);  // the fit is north-up
    // Nothing moved since the first rebuild, so the same result must not add a second event.
    c.rebuildTransformFromAnchors();
    EXPECT_EQ(s.georef.events.size(), 1u);
}

}  // namespace
}  // namespace korvalt::field_test
