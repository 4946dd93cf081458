/*
 * Checks the arithmetic between stage pixels and image pixels, and the choice of the course mark
 * nearest to a point. Apart from the test with an empty map, the map tests start from an image
 * twice as wide as the stage, so the scale is 0.5 times the zoom and the expected numbers can be
 * worked out by hand. Each test builds its own map and passes it with the stage size to free
 * functions. The last test needs no map and ranks marks from two course structures.
 */
#include "app/field/map_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace korvalt {
namespace {

constexpr ViewSize kMapViewStage{500, 500};

// A 1000 × 500 image in a 500 × 500 stage.
FieldSession::MapView wideMap(double zoom = 1.0) {
    FieldSession::MapView map;
    map.image = DecodedImage{1000, 500, nullptr};
    map.imageWidthPx = 1000;
    map.imageHeightPx = 500;
    map.zoom = zoom;
    map.stageSize = kMapViewStage;
    return map;
}

TEST(MapViewGeometry, LayoutPanAndEdgesOfAWideImage) {
    struct Case {
        double zoom;
        double drawnWidth, drawnHeight;
        PanOffset asked, clamped;
    };
    // The fit is the smaller of 500/1000 and 500/500, so the width decides it. On each axis the
    // pan may reach half of what the drawn image exceeds the stage by: at zoom 2 that is (1000 -
    // 500) / 2 = 250 across and 0 down, so 400 becomes 250 and -30 becomes 0.
    const Case cases[] = {
        {1.0, 500, 250, {80, 60}, {0, 0}},
        {2.0, 1000, 500, {80, 60}, {80, 0}},
        {2.0, 1000, 500, {400, -30}, {250, 0}},
        {2.0, 1000, 500, {-400, 0}, {-250, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        const auto map = wideMap(c.zoom);
        const MapLayout l = layout(map, kMapViewStage);
        EXPECT_DOUBLE_EQ(l.fit, 0.5);
        EXPECT_DOUBLE_EQ(l.drawnWidth, c.drawnWidth);
        EXPECT_DOUBLE_EQ(l.drawnHeight, c.drawnHeight);
        EXPECT_EQ(clampedPan(map, c.asked, kMapViewStage), c.clamped);
        // The right and bottom edges lie on the image; one step beyond does not.
        const StageOffset corner = imageToStage(map, {1000, 500}, kMapViewStage);
        // With no pan the corner falls at (500, 375) at zoom 1 and at (750, 500) at zoom 2, so a
        // point outside the stage still converts if it lies on the image.
        EXPECT_EQ(stageToImage(map, corner, kMapViewStage), (Pixel{1000, 500}));
        EXPECT_FALSE(stageToImage(map, corner + StageOffset{0.01, 0}, kMapViewStage));
        EXPECT_EQ(stageToImageClamped(map, corner + StageOffset{50, 50}, kMapViewStage),
                  (Pixel{1000, 500}));
    }
}

TEST(MapViewGeometry, KeyboardZoomStepsKeepTheCentreAndStopAtTheBounds) {
    auto map = wideMap(2.0);
    // To hold the centre the pan must grow with the scale: 120 × 1.25 = 150, inside the limit of
    // 375 at zoom 2.5.
    map.pan = {120, 0};
    const StageOffset centre{250, 250};
    const Pixel before = *stageToImage(map, centre, kMapViewStage);
    ASSERT_TRUE(nudgeZoomKeyboard(map, true));
    EXPECT_DOUBLE_EQ(map.zoom, 2.5);
    const Pixel after = *stageToImage(map, centre, kMapViewStage);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);

    // The result tells whether the zoom changed: false when the step starts on a bound, but true
    // when a bound only cuts the step short.
    auto top = wideMap(16.0);
    EXPECT_FALSE(nudgeZoomKeyboard(top, true));
    EXPECT_DOUBLE_EQ(top.zoom, 16.0);
    auto bottom = wideMap(1.0);
    EXPECT_FALSE(nudgeZoomKeyboard(bottom, false));
    EXPECT_DOUBLE_EQ(bottom.zoom, 1.0);
    // 15 × 1.25 is clamped to 16.
    auto nearTop = wideMap(15.0);
    EXPECT_TRUE(nudgeZoomKeyboard(nearTop, true));
    EXPECT_DOUBLE_EQ(nearTop.zoom, 16.0);
}

TEST(MapViewGeometry, ZoomAboutACursorKeepsItsImagePoint) {
    auto map = wideMap(1.0);
    // Stage x 400 is 150 right of the centre, which at scale 0.5 is image x 800. At zoom 1.25
    // holding it takes a pan of 37.5, and the clamp allows (625 - 500) / 2 = 62.5.
    const StageOffset cursor{400, 250};
    const Pixel before = *stageToImage(map, cursor, kMapViewStage);
    ASSERT_TRUE(nudgeZoomKeyboard(map, true, cursor));
    const Pixel after = *stageToImage(map, cursor, kMapViewStage);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    // The image is no taller than the stage, so the clamp centres it vertically.
    EXPECT_DOUBLE_EQ(map.pan.dy, 0.0);
}

TEST(MapViewGeometry, MarkerSizes) {
    struct Case {
        double zoom;
        double stageDiameter, imageDiameter;
    };
    // The stage diameter at zoom 4 is the same as at 1.75, so it stops growing with the zoom. The
    // image diameter is the stage diameter divided by fit × zoom, hence the divisors 0.875 and 2.
    const Case cases[] = {
        {1.0, 25.196850393700785, 50.39370078740157},
        {1.75, 44.09448818897638, 44.09448818897638 / 0.875},
        {4.0, 44.09448818897638, 44.09448818897638 / 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        const auto map = wideMap(c.zoom);
        EXPECT_DOUBLE_EQ(courseCircleStageDiameter(c.zoom), c.stageDiameter);
        EXPECT_DOUBLE_EQ(courseCircleImageDiameter(map), c.imageDiameter);
        EXPECT_DOUBLE_EQ(markerRadiusImagePx(map), c.imageDiameter / 2.0);
    }
    auto unknownStage = wideMap();
    // Without a stage there is no fit to divide by, so the radius follows the image size, read
    // from the map's own width and height fields: only those change below.
    unknownStage.stageSize.reset();
    EXPECT_DOUBLE_EQ(markerRadiusImagePx(unknownStage), 12.0);
    unknownStage.imageWidthPx = 4000;
    unknownStage.imageHeightPx = 3000;
    EXPECT_DOUBLE_EQ(markerRadiusImagePx(unknownStage), 30.0);
}

TEST(MapViewGeometry, WithoutAMapNothingConvertsPansOrZooms) {
    FieldSession::MapView map;
    map.stageSize = kMapViewStage;
    EXPECT_FALSE(stageToImage(map, {10, 10}, kMapViewStage));
    EXPECT_EQ(clampedPan(map, {30, 40}, kMapViewStage), (PanOffset{}));
    EXPECT_FALSE(nudgeZoomKeyboard(map, true));
    EXPECT_DOUBLE_EQ(map.zoom, 1.0);
    map.tip = Pixel{5, 5};
    movePlacementByStageDelta(map, {10, 10}, kMapViewStage);
    EXPECT_EQ(map.tip, (Pixel{5, 5}));
}

TEST(MapViewGeometry, TipMovesByTheStageDeltaAndStopsAtTheBorder) {
    auto map = wideMap(2.0);
    map.tip = Pixel{500, 250};
    // At zoom 2 the scale is 1: a stage pixel is an image pixel.
    movePlacementByStageDelta(map, {30, -20}, kMapViewStage);
    EXPECT_EQ(map.tip, (Pixel{530, 230}));
    // Each axis is clamped alone: y would be -770 and stops at 0, while x keeps 530.
    movePlacementByStageDelta(map, {0, -1000}, kMapViewStage);
    EXPECT_EQ(map.tip, (Pixel{530, 0}));
}

TEST(CourseMarkHit, NearestWinsThenTheEarlierCandidate) {
    AnalysisCourse analysis;
    CourseState course;
    const double r = 10;
    struct Case {
        const char* what;
        std::optional<Pixel> analysisStart;
        std::optional<Pixel> analysisControl;
        std::optional<Pixel> courseStart;
        std::optional<Pixel> courseControl;
        Pixel at;
        std::optional<Pixel> hit;
    };
    // At x = 6 the marks are 6 and 4 away, both in reach, so distance decides first. At x = 5 both
    // are 5 away and rank decides. The radius itself still counts: (6, 8) is exactly 10 from the
    // origin.
    const Case cases[] = {
        {"nearer wins",
         Pixel{0, 0},
         std::nullopt,
         Pixel{10, 0},
         std::nullopt,
         {6, 0},
         Pixel{10, 0}},
        {"analysis beats course on a tie",
         std::nullopt,
         Pixel{0, 0},
         Pixel{10, 0},
         std::nullopt,
         {5, 0},
         Pixel{0, 0}},
        {"start beats a control on a tie",
         std::nullopt,
         std::nullopt,
         Pixel{0, 0},
         Pixel{10, 0},
         {5, 0},
         Pixel{0, 0}},
        {"beyond R misses",
         Pixel{0, 0},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {10.01, 0},
         std::nullopt},
        {"exactly R holds",
         Pixel{0, 0},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {6, 8},
         Pixel{0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        analysis = {};
        course = {};
        analysis.start = c.analysisStart;
        if (c.analysisControl) {
            AnalysisControl control;
            control.pixel = *c.analysisControl;
            analysis.controls.push_back(control);
        }
        if (c.courseStart) {
            course.start = MapEntity{};
            course.start->pixel = c.courseStart;
        }
        if (c.courseControl) {
            course.controls.emplace_back(1, *c.courseControl);
        }
        EXPECT_EQ(hitCourseMarkPixel(analysis, course, c.at, r), c.hit);
    }
}

}  // namespace
}  // namespace korvalt
