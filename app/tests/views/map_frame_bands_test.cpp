#include "app/views/map_frame_bands.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

#include "app/tests/support/ui_test_harness.h"
#include "app/tests/views/map_painter_scenes.h"

namespace korvalt {
namespace {

int largestChannelDifference(const QImage& a, const QImage& b) {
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

TEST(MapFrameBandsTest, EveryRowIsPaintedByExactlyOneBandThroughTheFramesCoordinates) {
    // 200 rows: three whole bands and a short last one.
    QImage image(30, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    std::mutex mutex;
    std::vector<QRect> bands;
    MapFrameBands::paint(image, [&](QPainter& painter, const QRect& band) {
        {
            const std::lock_guard lock(mutex);
            bands.push_back(band);
        }
        // Added, so a row painted twice shows; drawn in the frame's coordinates over the whole
        // frame, so a shift that is off shows too.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.fillRect(QRect(0, 0, 30, 200), QColor(1, 1, 1));
        painter.fillRect(QRect(0, 150, 30, 1), QColor(0, 0, 100));
    });
    EXPECT_EQ(bands.size(), 4u);
    for (int y = 0; y < 200; ++y) {
        ASSERT_EQ(image.pixel(0, y), y == 150 ? qRgb(1, 1, 101) : qRgb(1, 1, 1)) << y;
    }

    QImage none;
    MapFrameBands::paint(none, [](QPainter&, const QRect&) { FAIL(); });
}

// The bands replay the calls worked out once for the frame, so they draw the single-thread
// picture: the same shapes in the same order. Qt's rasteriser cuts a shape that reaches far past
// a band at the band's edge, which moves the edges of long lines and fogs by a rounding step, so
// anti-aliased edge pixels may differ by a few levels; everything else is equal, and the banded
// pictures match the committed ones.
TEST(MapFrameBandsTest, PaintersInBandsDrawTheSingleThreadPicture) {
    constexpr int kRoundingStep = 4;
    constexpr ui_test::GoldenTolerance kGoldenTolerance{8, 0.002};
    struct Case {
        const char* golden;
        map_scenes::AnalysisScene scene;
    };
    const std::vector<Case> analysis = {
        {"map_analysis_overprint_z1", map_scenes::analysisOverprint(1.0)},
        {"map_analysis_overprint_z4", map_scenes::analysisOverprint(4.0)},
        {"map_analysis_overlays", map_scenes::analysisOverlays()},
        {"map_analysis_home_run", map_scenes::analysisHomeRun()},
    };
    for (const Case& c : analysis) {
        const QImage banded = map_scenes::renderInBands(c.scene);
        EXPECT_TRUE(ui_test::matchesGolden(banded, c.golden, kGoldenTolerance)) << c.golden;
        EXPECT_LE(largestChannelDifference(banded, map_scenes::render(c.scene)), kRoundingStep)
            << c.golden;
        // A side that is no multiple of the band height, so a short band and other cuts show.
        EXPECT_LE(largestChannelDifference(map_scenes::renderInBands(c.scene, 333),
                                           map_scenes::render(c.scene, 333)),
                  kRoundingStep)
            << c.golden;
    }
    const std::vector<std::pair<const char*, map_scenes::CanvasScene>> canvas = {
        {"map_canvas_trail", map_scenes::canvasTrail()},
        {"map_canvas_plain", map_scenes::canvasPlain()},
    };
    for (const auto& [golden, scene] : canvas) {
        const QImage banded = map_scenes::renderInBands(scene);
        EXPECT_TRUE(ui_test::matchesGolden(banded, golden, kGoldenTolerance)) << golden;
        EXPECT_LE(largestChannelDifference(banded, map_scenes::render(scene)), kRoundingStep)
            << golden;
        EXPECT_LE(largestChannelDifference(map_scenes::renderInBands(scene, 333),
                                           map_scenes::render(scene, 333)),
                  kRoundingStep)
            << golden;
    }
}

// Bad zooms, no image and a fog with no opening go through the bands as they go through `paint`.
TEST(MapFrameBandsTest, BrokenInputsInBandsDrawWhatPaintDraws) {
    struct Case {
        const char* name;
        void (*spoil)(AnalysisMapPainterInput&);
    };
    const Case cases[] = {
        {"zoom 0", [](AnalysisMapPainterInput& in) { in.zoom = 0; }},
        {"zoom NaN",
         [](AnalysisMapPainterInput& in) { in.zoom = std::numeric_limits<double>::quiet_NaN(); }},
        {"no image", [](AnalysisMapPainterInput& in) { in.image = {}; }},
        {"empty clear area",
         [](AnalysisMapPainterInput& in) { in.corridorClearPath = ClearArea{}; }},
    };
    for (const Case& c : cases) {
        map_scenes::AnalysisScene scene = map_scenes::analysisOverlays();
        c.spoil(scene.input);
        EXPECT_LE(
            largestChannelDifference(map_scenes::renderInBands(scene), map_scenes::render(scene)),
            4)
            << c.name;
    }
}

}  // namespace
}  // namespace korvalt
