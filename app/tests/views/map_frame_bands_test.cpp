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
#include "app/views/analysis_map_painter.h"
#include "app/views/map_canvas_painter.h"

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

// With a base, each band starts from its rows of the base whatever the target held; a base of
// another size is stretched over the target; a null one leaves the target's rows as they were.
TEST(MapFrameBandsTest, EachBandStartsFromItsRowsOfTheBase) {
    QImage base(30, 200, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < base.height(); ++y) {
        for (int x = 0; x < base.width(); ++x) {
            base.setPixel(x, y, qRgb(y, 255 - y, x));
        }
    }
    const auto markRow150 = [](QPainter& painter, const QRect&) {
        painter.fillRect(QRect(0, 150, 30, 1), QColor(0, 0, 200));
    };
    QImage target(base.size(), base.format());
    target.fill(Qt::black);
    MapFrameBands::paint(target, base, markRow150);
    for (int y = 0; y < 200; ++y) {
        for (int x : {0, 29}) {
            ASSERT_EQ(target.pixel(x, y), y == 150 ? qRgb(0, 0, 200) : base.pixel(x, y)) << y;
        }
    }

    QImage small(3, 5, QImage::Format_RGB32);
    small.fill(qRgb(10, 20, 30));
    target.fill(Qt::black);
    MapFrameBands::paint(target, small, [](QPainter&, const QRect&) {});
    EXPECT_EQ(target.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(target.pixel(29, 199), qRgb(10, 20, 30));

    target.fill(Qt::black);
    MapFrameBands::paint(target, QImage(), markRow150);
    EXPECT_EQ(target.pixel(5, 10), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(5, 150), qRgb(0, 0, 200));
}

// Painting over a base draws exactly what copying the base into the target and painting into it
// draws.
TEST(MapFrameBandsTest, PaintingOverABaseIsPaintingOverACopyOfIt) {
    QImage base = map_scenes::render(map_scenes::analysisHomeRun(), 333);
    base = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QTransform view = QTransform::fromTranslate(-20, -10);
    const QSizeF size(map_scenes::kMapSide * 1.5, map_scenes::kMapSide * 1.5);

    AnalysisMapPainterInput analysis = map_scenes::analysisOverlays().input;
    analysis.zoom = 1.5;
    analysis.image = {};
    QImage copied = base.copy();
    AnalysisMapPainter::paintInto(copied, view, analysis, size);
    QImage over(base.size(), base.format());
    over.fill(Qt::red);
    AnalysisMapPainter::paintInto(over, base, view, analysis, size);
    EXPECT_EQ(over, copied);

    MapCanvasPainterInput canvas = map_scenes::canvasTrail().input;
    canvas.zoom = 1.5;
    canvas.image = {};
    copied = base.copy();
    MapCanvasPainter::paintInto(copied, view, canvas, size);
    MapCanvasPainter::paintInto(over, base, view, canvas, size);
    EXPECT_EQ(over, copied);
}

// A target with a device pixel ratio is painted in its own pixels as a painter on it paints:
// twice as fine at ratio 2, not the logical frame in its top-left quarter.
TEST(MapFrameBandsTest, ATargetWithADevicePixelRatioIsPaintedAsAPainterOnItPaints) {
    constexpr int kRoundingStep = 4;
    const map_scenes::AnalysisScene analysis = map_scenes::analysisOverprint(1.0);
    const map_scenes::CanvasScene canvas = map_scenes::canvasTrail();
    for (const qreal ratio : {2.0, 1.5}) {
        EXPECT_LE(largestChannelDifference(map_scenes::renderInBands(analysis, 200, ratio),
                                           map_scenes::render(analysis, 200, ratio)),
                  kRoundingStep)
            << ratio;
        EXPECT_LE(largestChannelDifference(map_scenes::renderInBands(canvas, 200, ratio),
                                           map_scenes::render(canvas, 200, ratio)),
                  kRoundingStep)
            << ratio;
    }
}

}  // namespace
}  // namespace korvalt
