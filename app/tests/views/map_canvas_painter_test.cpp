/*
 * Renders map scenes into images and checks them either as whole pictures or at a few chosen
 * pixels. Most tests start from a white map, on which the expected colour of a translucent shape
 * can be worked out by hand. The rest feed the painter unusable zooms, coordinates and empty
 * layers, and require that the parts which can still be drawn come out unchanged.
 */
#include "app/views/map_canvas_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/tests/support/ui_test_harness.h"
#include "app/tests/views/map_painter_scenes.h"
#include "app/tests/views/stack_fixture.h"

namespace korvalt {
namespace {

using map_scenes::CanvasScene;
using map_scenes::render;

constexpr double kCanvasNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kCanvasInf = std::numeric_limits<double>::infinity();

constexpr ui_test::GoldenTolerance kCanvasTolerance{8, 0.002};

::testing::AssertionResult matchesCanvas(const QImage& image, const QString& name) {
    // Saved before the comparison, so the picture is available even when it doesn't match.
    ui_test::saveScreenshot(image, KORVALT_SCREENSHOT_DIR, name);
    return ui_test::matchesGolden(image, name, kCanvasTolerance);
}

TEST(MapCanvasPainterTest, TrailsEndsRingLandmarksAndOwnPositionMatchTheirPictures) {
    EXPECT_TRUE(matchesCanvas(render(map_scenes::canvasTrail()), "map_canvas_trail"));
    EXPECT_TRUE(matchesCanvas(render(map_scenes::canvasPlain()), "map_canvas_plain"));
}

// A runner ring alone at (100, 100), viewed with that point at the same place on screen.
CanvasScene ringAt(double zoom) {
    CanvasScene scene;
    scene.input.image = map_scenes::whiteMap();
    scene.input.zoom = zoom;
    scene.input.runnerPixel = Pixel{100, 100};
    scene.input.showRunnerRing = true;
    // Screen position is (map - origin) * zoom. At zoom 4 the origin is 75, and (100 - 75) * 4 =
    // 100; at zoom 1 it is 0.
    scene.viewOrigin = {100 - 100 / zoom, 100 - 100 / zoom};
    return scene;
}

// The distance from (100, 100) to the most orange pixel on the row going right: the ring.
int ringRadiusOnScreen(const QImage& image) {
    int best = -1;
    int bestScore = -1;
    for (int x = 100; x < 130; ++x) {
        const QColor c = image.pixelColor(x, 100);
        // White scores 0 and orange scores high, because it has much red and little blue. On a tie
        // the pixel nearer the centre wins.
        const int score = c.red() - c.blue();
        if (score > bestScore) {
            bestScore = score;
            best = x - 100;
        }
    }
    return best;
}

TEST(MapCanvasPainterTest, TheRunnerRingKeepsItsSizeOnScreenAtEveryZoom) {
    const QImage near1 = render(ringAt(1.0));
    const QImage near4 = render(ringAt(4.0));
    const int radius = ringRadiusOnScreen(near1);
    // The radius is about 6.3 px, but the scan returns whole pixels, so 6 and 7 both pass.
    EXPECT_NEAR(radius, 12.598425196850393 / 2, 1.0);
    // A ring that scaled with the map would be found near 25 px at zoom 4, still inside the
    // scanned range, so the mistake would show.
    EXPECT_EQ(ringRadiusOnScreen(near4), radius);
    // The halo inside it at alpha 0.25 on white, the same at both zooms.
    EXPECT_TRUE(near(near1.pixelColor(100, 100), 255, 219, 191, 3));
    EXPECT_TRUE(near(near4.pixelColor(100, 100), 255, 219, 191, 3));
}

TEST(MapCanvasPainterTest, OnlyAFinitePositiveAccuracyDrawsTheDiskAndTheArrowAlwaysShows) {
    CanvasScene scene;
    scene.input.image = map_scenes::whiteMap();
    scene.input.mePixel = Pixel{100, 100};
    scene.input.meColor = 0xFF00897B;
    // Inside a 30 px disk, clear of the arrow that points up from (100, 100).
    const QPoint inDisk(80, 100);
    const QPoint inArrow(100, 106);

    scene.input.accuracyRadiusPx = 30;
    const QImage withDisk = render(scene);
    // On white, red is 0.86 * 255 = 219, green adds 0.14 * 137 to give 238, and blue adds 0.14 *
    // 123 to give 236.
    EXPECT_TRUE(near(withDisk.pixelColor(inDisk), 219, 238, 236, 3));  // teal at alpha 0.14
    EXPECT_TRUE(near(withDisk.pixelColor(inArrow), 0x00, 0x89, 0x7B, 10));

    for (std::optional<double> radius :
         {std::optional<double>(), std::optional(kCanvasNaN), std::optional(kCanvasInf),
          std::optional(0.0), std::optional(-1.0)}) {
        scene.input.accuracyRadiusPx = radius;
        const QImage image = render(scene);
        // Without a disk the pixel must be exactly white. The -99 marks the case with no value in
        // the message, apart from the real -1.
        EXPECT_EQ(image.pixel(inDisk), 0xFFFFFFFFu) << radius.value_or(-99);
        EXPECT_TRUE(near(image.pixelColor(inArrow), 0x00, 0x89, 0x7B, 10));
    }
}

TEST(MapCanvasPainterTest, BadZoomsAndBrokenInputsDrawWhatTheyCan) {
    CanvasScene imageOnly;
    imageOnly.input.image = map_scenes::whiteMap();
    // What remains when the zoom is unusable: the map image with no overlay on it.
    const QImage expected = render(imageOnly);
    for (double zoom : {0.0, -1.0, kCanvasNaN, kCanvasInf}) {
        CanvasScene scene = map_scenes::canvasTrail();
        scene.input.zoom = zoom;
        // Paints directly on an untransformed painter, so the bad zoom reaches the code only
        // through its input.
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(map_scenes::kStageBackground);
        QPainter painter(&image);
        MapCanvasPainter::paint(painter, scene.input, QSizeF(200, 200));
        painter.end();
        EXPECT_EQ(image, expected) << zoom;
    }

    CanvasScene broken = map_scenes::canvasTrail();
    broken.input.image = map_scenes::whiteMap(0, 0);
    broken.input.circleDiameterPx = 0;
    // Placed in the middle of the track, so there are valid points on both sides of the broken
    // one.
    broken.input.trackPixels.insert(broken.input.trackPixels.begin() + 5, Pixel{kCanvasNaN, 1});
    // These points are finite, so a check for NaN or infinity alone doesn't catch them.
    broken.input.trackPixels.push_back({1e15, -1e15});
    broken.input.trackPixels.push_back({-1e15, 1e15});
    broken.input.trailSegments.push_back({{-1e15, 0}, {1e15, 200}, 0xFF4CAF50});
    broken.input.tickDots.push_back({kCanvasNaN, kCanvasInf});
    broken.input.headingRad = kCanvasNaN;
    const QImage image = render(broken);
    // No image: the stage shows through, and the own position's arrow is still drawn.
    EXPECT_EQ(image.pixel(5, 5), map_scenes::kStageBackground);
    EXPECT_TRUE(near(image.pixelColor(120, 156), 0x00, 0x89, 0x7B, 40));

    // Layers are switched on but have nothing to draw, so the result must equal the plain image.
    CanvasScene empty;
    empty.input.image = map_scenes::whiteMap();
    empty.input.showTrack = true;
    empty.input.segmentsOn = true;
    empty.input.showRunnerRing = true;  // but no runner
    empty.input.course.controls.emplace_back(1, Pixel{50, 50});
    // The control stays in the list but loses its position, so it has to be skipped when the
    // course is drawn.
    empty.input.course.controls.back().pixel.reset();
    EXPECT_EQ(render(empty), expected);
}

}  // namespace
}  // namespace korvalt
