/*
 * Draws fixed map scenes off screen with the analysis map painter and checks the images in three
 * ways: against stored pictures, by probing single pixels, and by comparing two renderings with
 * each other. A test takes a ready scene from map_scenes, changes its input and then has it drawn.
 * The later tests feed in tiny turns, unusable zooms and broken values, and check that whatever
 * can still be drawn appears.
 */
#include "app/views/analysis_map_painter.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/tests/support/ui_test_harness.h"
#include "app/tests/views/map_painter_scenes.h"
#include "app/tests/views/stack_fixture.h"

namespace korvalt {
namespace {

using map_scenes::AnalysisScene;
using map_scenes::render;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Pictures from the same fonts and rasteriser match exactly; the tolerance only absorbs
// rounding differences between CPUs' blending paths.
constexpr ui_test::GoldenTolerance kTolerance{8, 0.002};

::testing::AssertionResult matches(const QImage& image, const QString& name) {
    // The picture is saved before the comparison, so a mismatch still leaves the drawn image to
    // look at.
    ui_test::saveScreenshot(image, KORVALT_SCREENSHOT_DIR, name);
    return ui_test::matchesGolden(image, name, kTolerance);
}

TEST(AnalysisMapPainterTest, OverprintWithTracksRunnersAndHandlesMatchesItsPictures) {
    EXPECT_TRUE(matches(render(map_scenes::analysisOverprint(1.0)), "map_analysis_overprint_z1"));
    EXPECT_TRUE(matches(render(map_scenes::analysisOverprint(4.0)), "map_analysis_overprint_z4"));
}

TEST(AnalysisMapPainterTest, TrainingModeOverlaysMatchTheirPictures) {
    EXPECT_TRUE(matches(render(map_scenes::analysisOverlays()), "map_analysis_overlays"));
    EXPECT_TRUE(matches(render(map_scenes::analysisHomeRun()), "map_analysis_home_run"));
}

// A lone control on the white map, for probing its fill.
AnalysisScene loneControl() {
    // Starts from the full overprint and takes away what could lie over the probed pixel. The
    // course is emptied before its one control is set at (100, 100), so nothing else of it
    // remains.
    AnalysisScene scene = map_scenes::analysisOverprint(1.0);
    scene.input.modeTracks.clear();
    scene.input.fitLockHandles.clear();
    scene.input.highlightedLeg.reset();
    scene.input.offMapHint.reset();
    scene.input.course = {};
    AnalysisControl control;
    control.pixel = {100, 100};
    scene.input.course.controls = {control};
    return scene;
}

TEST(AnalysisMapPainterTest, ControlsAreFilledWithFaintRedAndFogsDarkenTheMap) {
    // White seen through pure red at 15% keeps its red at 255, while green and blue fall to 255 ×
    // 0.85 = 216.75, rounded to 217.
    EXPECT_TRUE(near(render(loneControl()).pixelColor(100, 100), 255, 217, 217));

    // A grey of 51 is white under black at 80%: 255 × 0.2 = 51. The overlap is probed because an
    // even-odd fill of two bands would close the opening again where they cross.
    const QImage corridor = render(map_scenes::analysisOverlays());
    EXPECT_TRUE(near(corridor.pixelColor(40, 150), 51, 51, 51));     // fog over the white map
    EXPECT_TRUE(near(corridor.pixelColor(110, 60), 255, 255, 255));  // where the bands overlap
    EXPECT_TRUE(near(corridor.pixelColor(60, 60), 255, 255, 255));   // in one band only
    EXPECT_TRUE(near(corridor.pixelColor(92, 150), 255, 255, 255));

    // The runner at (100, 120) heads up the map: the fog is open ahead of it only.
    const QImage homeRun = render(map_scenes::analysisHomeRun());
    // Image y grows downwards, so y = 150 lies behind the runner and y = 90 ahead of it. The last
    // probe is ahead too, but 90 pixels to the side and 110 up, which shows that the opening has a
    // limit.
    EXPECT_TRUE(near(homeRun.pixelColor(100, 150), 0, 0, 0));
    EXPECT_TRUE(near(homeRun.pixelColor(100, 90), 255, 255, 255));
    EXPECT_TRUE(near(homeRun.pixelColor(190, 10), 0, 0, 0));
}

// Largest difference in one channel, alpha included, over the pixels of `a`; `b` must be at least
// as large. Identical or empty images give 0.
int analysisChannelDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

TEST(AnalysisMapPainterTest, AClipOnThePainterShowsThatPartOfTheFrameUnchanged) {
    const AnalysisScene scene = map_scenes::analysisOverprint(4.0);
    const QImage full = render(scene);
    const QRect window(60, 40, 100, 120);
    QImage clipped(200, 200, QImage::Format_ARGB32_Premultiplied);
    clipped.fill(Qt::transparent);
    QPainter painter(&clipped);
    painter.setClipRect(window);
    map_scenes::paintScene(painter, scene, 200);
    painter.end();
    // Lines cut to a smaller view may land a rounding step apart on their edges.
    EXPECT_LE(analysisChannelDifference(clipped.copy(window), full.copy(window)), 4);
}

TEST(AnalysisMapPainterTest, ATurnOfNoRealSizeLeavesTheImageUnturned) {
    AnalysisScene turned = map_scenes::analysisOverlays();
    turned.input.rotationDeg = 1e-13;
    AnalysisScene straight = turned;
    straight.input.rotationDeg = 0;
    EXPECT_EQ(render(turned), render(straight));
    // Guards the equality above: the scene's own rotation does change the picture, so the two
    // images did not match merely because rotation is ignored.
    EXPECT_NE(render(turned), render(map_scenes::analysisOverlays()));
}

TEST(AnalysisMapPainterTest, AZoomThatIsNotAPositiveNumberDrawsTheImageOnly) {
    AnalysisScene imageOnly = map_scenes::analysisOverprint(1.0);
    // A default input with just the image at zoom 1 gives the expected picture, so an unusable
    // zoom has to place the image as zoom 1 does.
    imageOnly.input = AnalysisMapPainterInput{};
    imageOnly.input.image = map_scenes::whiteMap();
    imageOnly.input.zoom = 1.0;
    const QImage expected = render(imageOnly);
    for (double zoom : {0.0, -1.0, kNaN, kInf}) {
        AnalysisScene scene = map_scenes::analysisOverlays();
        scene.input.zoom = zoom;
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(map_scenes::kStageBackground);
        QPainter painter(&image);
        AnalysisMapPainter::paint(painter, scene.input, QSizeF(200, 200));
        painter.end();
        EXPECT_EQ(image, expected) << zoom;
    }
}

// Whether some pixel of `area` is close to the course's red.
bool hasCourseRed(const QImage& image, QRect area) {
    // QRect's bottom and right are the last row and column inside it, hence the <=. The faint fill
    // of a control (255, 217, 217) does not count, as its green is over 120.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 120 && c.blue() < 120) {
                return true;
            }
        }
    }
    return false;
}

TEST(AnalysisMapPainterTest, BrokenInputsDrawTheRestOfTheFrame) {
    struct Case {
        const char* name;
        void (*spoil)(AnalysisMapPainterInput&);
        // The course's red still shows by the start (a fog with no opening covers it).
        bool courseShows = true;
    };
    const Case cases[] = {
        {"an image of 0 × 0",
         [](AnalysisMapPainterInput& in) { in.image = map_scenes::whiteMap(0, 0); }},
        {"no image pixels", [](AnalysisMapPainterInput& in) { in.image = DecodedImage{}; }},
        {"a control circle of no size",
         [](AnalysisMapPainterInput& in) { in.circleDiameterPx = 0; }},
        {"empty lists",
         [](AnalysisMapPainterInput& in) {
             in.modeTracks.clear();
             in.course = {};
             // The start is put back after the course is emptied, because the check for red looks
             // around (30, 170).
             in.course.start = Pixel{30, 170};
             in.extraPolyline = std::vector<Pixel>{};
         }},
        {"an empty clear area",
         [](AnalysisMapPainterInput& in) { in.corridorClearPath = ClearArea{}; }},
        {"a track with a NaN point and points at ±1e15",
         [](AnalysisMapPainterInput& in) {
             auto& points = in.modeTracks[1].points;
             // The inserts count on the track having at least 28 points of its own: the third goes
             // in at index 30 once two have been added.
             points.insert(points.begin() + 10, {kNaN, 5, 10.5});
             points.insert(points.begin() + 20, {1e15, -1e15, 20.5});
             points.insert(points.begin() + 30, {-1e15, 1e15, 30.5});
             in.modeTracks[1].speedSegments = false;
             in.modeTracks[1].segments.push_back({{1e15, 1e15}, {-1e15, 50}, 0xFF4CAF50});
             in.modeTracks[1].tickDots.push_back({kNaN, kNaN});
         }},
        {"a home-run fog of no size",
         [](AnalysisMapPainterInput& in) {
             in.homeRunFog = HomeRunFog{kNaN, {kNaN, 0}, -5};
         },
         false},
        {"a runner and a heading that are not numbers",
         [](AnalysisMapPainterInput& in) {
             in.modeTracks[1].runnerPixel = Pixel{kNaN, kNaN};
             in.modeTracks[0].headingRad = kInf;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisScene scene = map_scenes::analysisOverprint(1.0);
        // Gives each scene a mark for the end of its frame: if the painter gave up at the broken
        // value, this arrow would be missing.
        scene.input.placementPixel = Pixel{180, 190};
        scene.input.fitLockHandles.clear();  // the locked one at the start is red too
        c.spoil(scene.input);
        const QImage image = render(scene);
        // The placement arrow, drawn last, is there: its body below the tip, in its blue.
        EXPECT_TRUE(near(image.pixelColor(180, 197), 0x1E, 0x88, 0xE5, 40));
        EXPECT_EQ(hasCourseRed(image, QRect(20, 160, 20, 20)), c.courseShows);
    }
}

}  // namespace
}  // namespace korvalt
