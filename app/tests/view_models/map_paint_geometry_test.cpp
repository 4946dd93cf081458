/*
 * Checks the arithmetic behind the marks painted on a map: colours, line widths, trimmed legs,
 * triangles, arrows, square markers, label sizes and distance texts. The functions are called one
 * by one with plain numbers and share no state. Two rules run through the cases. Sizes are in
 * image pixels, so a width that should look constant on screen is divided by the zoom and held
 * above a floor, and values that are not finite lead to nothing drawn or to a harmless default.
 * Angles are in radians from +x and grow clockwise on screen, because y points down.
 */
#include "app/view_models/map_paint_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace korvalt {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The tolerance absorbs the rounding of sines and cosines. A NaN coordinate fails the check, since
// no comparison with NaN holds.
void expectPixel(const Pixel& actual, double x, double y, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
}

TEST(MapPaintGeometryTest, OnlyFinitePositiveZoomsDrawOverlays) {
    // The limit itself, 1e-12, is still refused and 1.1e-12 passes. This keeps zero, negative and
    // non-finite zooms away from the widths that divide by the zoom.
    for (double zoom : {0.0, -1.0, 1e-12, kNaN, kInf, -kInf}) {
        EXPECT_FALSE(zoomDrawsOverlays(zoom)) << zoom;
    }
    for (double zoom : {1.1e-12, 0.5, 1.0, 4.0}) {
        EXPECT_TRUE(zoomDrawsOverlays(zoom)) << zoom;
    }
}

TEST(MapPaintGeometryTest, ColourAtAlphaReplacesTheAlphaByTheRoundedFraction) {
    struct Case {
        std::uint32_t argb;
        double alpha;
        std::uint32_t expected;
    };
    // The alpha byte of the input is ignored, as 0x00123456 shows. The fraction is rounded to the
    // nearest of 255 steps: 0.85 × 255 = 216.75 gives 217, or 0xD9, where cutting off would give
    // 0xD8. A fraction of 2.0 is held at full alpha.
    for (const Case& c : {Case{0xFF1565C0, 0.35, 0x591565C0}, Case{0xFF4CAF50, 0.4, 0x664CAF50},
                          Case{0xFFFF0000, 0.15, 0x26FF0000}, Case{0xFFFF6D00, 0.85, 0xD9FF6D00},
                          Case{0xFFFF6D00, 0.55, 0x8CFF6D00}, Case{0x00123456, 1.0, 0xFF123456},
                          Case{0xFF123456, 0.0, 0x00123456}, Case{0xFF123456, 2.0, 0xFF123456}}) {
        EXPECT_EQ(colorAtAlpha(c.argb, c.alpha), c.expected)
            << std::hex << c.argb << " " << c.alpha;
    }
}

TEST(MapPaintGeometryTest, APlayheadKeepsThePointsUpToItsSecondWithAMicrosecondToSpare) {
    const std::vector<PixelTrackPoint> points = {
        {0, 0, 0.0}, {1, 0, 5.0}, {2, 0, 10.0}, {3, 0, 15.0}};
    EXPECT_EQ(visibleTrackPixels(points, 10.0).size(), 3u);
    EXPECT_EQ(visibleTrackPixels(points, std::nullopt).size(), 4u);

    // The second point is 0.5 microseconds past the playhead and stays; the third is 2
    // microseconds past it and goes.
    const std::vector<PixelTrackPoint> late = {{0, 0, 0.0}, {1, 0, 10.0000005}, {2, 0, 10.000002}};
    EXPECT_EQ(visibleTrackPixels(late, 10.0).size(), 2u);

    // A broken point is dropped, the rest of the track stays.
    const std::vector<PixelTrackPoint> broken = {
        {0, 0, 0.0}, {kNaN, 0, 1.0}, {2, kInf, 2.0}, {3, 0, kNaN}, {4, 4, 3.0}};
    const auto kept = visibleTrackPixels(broken, std::nullopt);
    ASSERT_EQ(kept.size(), 3u);
    // A NaN time does no harm while there is no playhead, so this point stays and only the two
    // with broken coordinates are dropped.
    EXPECT_EQ(kept[1], (Pixel{3, 0}));
    // The points are tested one by one: (4, 4) at second 3 is kept although the entry before it
    // was refused.
    EXPECT_EQ(visibleTrackPixels(broken, 10.0).size(), 2u);  // a NaN time is past any playhead
}

TEST(MapPaintGeometryTest, TrackWidthsFollowTheScreenSizeOrTheCircleDiameter) {
    const double d = 10;
    PaintedModeTrack plain;
    plain.color = 0xFF1565C0;
    // At zoom 0.5 the width is 1.5 / 0.5 = 3. At zoom 4 the same division gives 0.375, so the
    // floor of 1.2 for this diameter takes over.
    EXPECT_EQ(analysisTrackStrokes(plain, d, 0.5).polyline, (MapStroke{0xFF1565C0, 3.0}));
    EXPECT_EQ(analysisTrackStrokes(plain, d, 4.0).polyline, (MapStroke{0xFF1565C0, 1.2}));
    EXPECT_DOUBLE_EQ(analysisTrackStrokes(plain, d, 4.0).segmentWidth, 0.7);
    EXPECT_FALSE(analysisTrackStrokes(plain, d, 4.0).segmentAlpha);

    PaintedModeTrack speed = plain;
    speed.speedSegments = true;
    speed.segments = {{{0, 0}, {5, 0}, 0xFF4CAF50}};
    // Coloured segments replace the plain line here, so no polyline is expected. Their widths are
    // 2.4, 1.2 and, at the floor, 1.1.
    for (double z : {0.5, 1.0, 4.0}) {
        const TrackStrokes strokes = analysisTrackStrokes(speed, d, z);
        EXPECT_FALSE(strokes.polyline) << z;
        EXPECT_DOUBLE_EQ(strokes.segmentWidth, std::max(1.2 / z, 1.1)) << z;
        EXPECT_FALSE(strokes.segmentAlpha);
    }

    // A dimmed track keeps a faint line under its segments, and the segments are faded too: alpha
    // 0.35 gives 0x59 for the line and 0.4 gives 0x66 for the segments.
    PaintedModeTrack dimmed = speed;
    dimmed.dimmed = true;
    for (double z : {0.5, 4.0}) {
        const TrackStrokes strokes = analysisTrackStrokes(dimmed, d, z);
        EXPECT_EQ(strokes.polyline, (MapStroke{0x591565C0, std::max(1.5 / z, 0.6)})) << z;
        ASSERT_TRUE(strokes.segmentAlpha);
        EXPECT_EQ(colorAtAlpha(0xFF4CAF50, *strokes.segmentAlpha), 0x664CAF50u);
    }

    // Segments without the speed flag do not replace the line.
    PaintedModeTrack flagOff = speed;
    flagOff.speedSegments = false;
    EXPECT_EQ(analysisTrackStrokes(flagOff, d, 4.0).polyline, (MapStroke{0xFF1565C0, 1.2}));
}

TEST(MapPaintGeometryTest, TheCanvasTrailTurnsThinAndGreyUnderItsSegments) {
    const double d = 10;
    // The grey path needs both flags: segments switched on and segments present. If either is
    // missing the path keeps the blue colour and the widths of a plain track.
    const CanvasTrackStrokes trail = canvasTrackStrokes(true, true, d, 4.0);
    EXPECT_EQ(trail.path, (MapStroke{0x599E9E9E, 0.6}));
    EXPECT_DOUBLE_EQ(trail.segmentWidth, 1.1);

    const CanvasTrackStrokes alone = canvasTrackStrokes(false, true, d, 0.5);
    EXPECT_EQ(alone.path, (MapStroke{0xFF1565C0, 3.0}));
    EXPECT_DOUBLE_EQ(alone.segmentWidth, 2.4);
    // Segments switched on but none given: the blue path.
    EXPECT_EQ(canvasTrackStrokes(true, false, d, 4.0).path, (MapStroke{0xFF1565C0, 1.2}));
}

TEST(MapPaintGeometryTest, LegsRunFromCircleEdgeToCircleEdge) {
    const auto leg = circleEdgeLeg({0, 0}, {100, 0}, 5);
    ASSERT_TRUE(leg);
    expectPixel(leg->from, 5, 0);
    expectPixel(leg->to, 95, 0);

    // The centres are 50 apart, so the unit direction is (0.6, 0.8) and a radius of 5 moves each
    // end by (3, 4).
    const auto slanted = circleEdgeLeg({0, 0}, {30, 40}, 5);
    ASSERT_TRUE(slanted);
    expectPixel(slanted->from, 3, 4);
    expectPixel(slanted->to, 27, 36);

    EXPECT_FALSE(circleEdgeLeg({0, 0}, {10, 0}, 5));    // circles touching
    EXPECT_FALSE(circleEdgeLeg({0, 0}, {1e-7, 0}, 5));  // the same place
    // The distance has a limit of its own, somewhere between 1e-7 and 1e-5, because radius 0
    // leaves nothing to trim and the direction of so short a line means little.
    EXPECT_FALSE(circleEdgeLeg({0, 0}, {1e-7, 0}, 0));  // even with circles of no size
    EXPECT_TRUE(circleEdgeLeg({0, 0}, {1e-5, 0}, 0));
    EXPECT_FALSE(circleEdgeLeg({kNaN, 0}, {100, 0}, 5));
}

TEST(MapPaintGeometryTest, StartTriangleAndArrowPointWhereTheyAreAimed) {
    // The first corner lies on the aimed direction, one radius from the centre. The next is 120°
    // further on, near (45, 58.66).
    const auto triangle = startTriangle({50, 50}, 10, 0.0);
    expectPixel(triangle[0], 60, 50);
    expectPixel(triangle[1], 50 + 10 * std::cos(2 * std::numbers::pi / 3),
                50 + 10 * std::sin(2 * std::numbers::pi / 3));
    EXPECT_DOUBLE_EQ(directionToward({0, 0}, std::nullopt), -std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(directionToward({0, 0}, Pixel{0, 10}), std::numbers::pi / 2);

    // Without a heading the arrow points up: tip on the point, barbs and notch below it.
    const auto up = arrowShape({100, 100}, 10, std::nullopt);
    expectPixel(up[0], 100, 100);
    expectPixel(up[1], 96.5, 110);
    expectPixel(up[2], 100, 107);
    expectPixel(up[3], 103.5, 110);
    // Heading 0 is +x: the body trails to the left of the tip.
    const auto east = arrowShape({100, 100}, 10, 0.0);
    expectPixel(east[0], 100, 100);
    expectPixel(east[2], 93, 100);
    expectPixel(east[1], 90, 96.5);
    // Heading π/2 is down the image.
    const auto south = arrowShape({100, 100}, 10, std::numbers::pi / 2);
    expectPixel(south[2], 100, 93);
}

TEST(MapPaintGeometryTest, SquareMarkersAndTheirLabelsSitAroundTheirPoint) {
    // The diagonal of the square equals the diameter, so its side is about 14.14. The stroke is
    // 0.08 × 20 × 1.2 = 1.92, above the screen width of 1.2; at zoom 0.25 the screen width 1.2 /
    // 0.25 = 4.8 wins.
    const SquareMarker marker = squareMarker({100, 100}, 20, 1.0, 1.2);
    EXPECT_NEAR(marker.side, 20 / std::sqrt(2.0), 1e-12);
    expectPixel(marker.topLeft, 100 - marker.side / 2, 100 - marker.side / 2);
    EXPECT_DOUBLE_EQ(marker.strokeWidth, std::max(1.2, 0.08 * 20 * 1.2));
    expectPixel(marker.labelBottomLeft, 107, 93);
    EXPECT_DOUBLE_EQ(squareMarker({0, 0}, 20, 0.25, 1.0).strokeWidth, 4.8);
}

TEST(MapPaintGeometryTest, OffMapDistanceIsWholeMetresRoundedHalfUp) {
    struct Case {
        double metres;
        const char* text;
    };
    // Halves go up even when the whole part is even, so 12.5 gives 13 and not 12. Negative and NaN
    // distances read as zero.
    for (const Case& c : {Case{0.04, "0 m"}, Case{0.05, "0 m"}, Case{0.5, "1 m"},
                          Case{12.5, "13 m"}, Case{12.6, "13 m"}, Case{12.4, "12 m"},
                          Case{1234.5, "1235 m"}, Case{-3.0, "0 m"}, Case{kNaN, "0 m"}}) {
        EXPECT_EQ(offMapDistanceText(c.metres), c.text) << c.metres;
    }
    // Exponent notation would begin with "1e", so the second character proves that the digits are
    // written out.
    EXPECT_EQ(offMapDistanceText(1e300).substr(0, 2), "10");  // long, but a number
}

TEST(MapPaintGeometryTest, SupportCrossLabelsNeverShrinkBelowNine) {
    EXPECT_DOUBLE_EQ(supportCrossLabelSize(0.5), 16.0);
    EXPECT_DOUBLE_EQ(supportCrossLabelSize(4.0), 9.0);
    // 16 at zoom 0.5 would halve to 8 at zoom 1, so the floor already holds there.
    EXPECT_DOUBLE_EQ(supportCrossLabelSize(1.0), 9.0);
}

TEST(MapPaintGeometryTest, OnlyAFinitePositiveAccuracyGivesADisk) {
    // An absent radius is treated like a broken one, and a valid one comes back unchanged.
    for (std::optional<double> radius :
         {std::optional<double>(), std::optional(kNaN), std::optional(kInf), std::optional(0.0),
          std::optional(-1.0)}) {
        EXPECT_FALSE(accuracyDiskRadius(radius));
    }
    EXPECT_EQ(accuracyDiskRadius(12.5), 12.5);
}

}  // namespace
}  // namespace korvalt
