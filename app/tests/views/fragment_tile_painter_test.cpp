#include "app/views/fragment_tile_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

// Anti-aliased edges and the digits' hinting may move a little between FreeType builds.
constexpr ui_test::GoldenTolerance kTileTolerance{8, 0.004};

// One 64 × 64 tile on the page background, with the 8-pixel margin of a grid cell.
QImage tile(int piece, int rotationDeg) {
    QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x12, 0x12, 0x12));
    QPainter p(&image);
    FragmentTilePainter::paint(p, {QRectF(8, 8, 64, 64), piece, rotationDeg});
    return image;
}

TEST(FragmentTilePainterTest, TilesMatchTheirGoldens) {
    const struct {
        int piece;
        int rotationDeg;
        const char* golden;
    } cases[] = {
        {0, 0, "fragment_tile_piece0_0"},
        {0, 90, "fragment_tile_piece0_90"},
        {4, 0, "fragment_tile_piece4_0"},
        {4, 90, "fragment_tile_piece4_90"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(ui_test::matchesGolden(tile(c.piece, c.rotationDeg), c.golden, kTileTolerance))
            << c.golden;
    }
}

TEST(FragmentTilePainterTest, StripeFollowsTheTurnAndTheHueShows) {
    // Piece 4 is hsl(188, 55 %, 45 %); a corner of the tile away from the stripe and the digit
    // shows it unmixed.
    const QImage upright = tile(4, 0);
    const QColor ground = upright.pixelColor(20, 62);
    EXPECT_NEAR(ground.red(), 52, 1);
    EXPECT_NEAR(ground.green(), 161, 1);
    EXPECT_NEAR(ground.blue(), 178, 1);
    // The stripe (white at 70 % over the hue) runs along the top when upright...
    EXPECT_GT(upright.pixelColor(40, 10).red(), 180);
    EXPECT_LT(upright.pixelColor(70, 40).red(), 60);
    // ...along the right edge after a quarter turn clockwise, and along the bottom upside down.
    const QImage quarter = tile(4, 90);
    EXPECT_GT(quarter.pixelColor(69, 40).red(), 180);
    EXPECT_LT(quarter.pixelColor(40, 10).red(), 60);
    EXPECT_GT(tile(4, 180).pixelColor(40, 69).red(), 180);
    // A turn outside 0..359 draws as its remainder.
    EXPECT_EQ(tile(4, 450), quarter);
}

TEST(FragmentTilePainterTest, AnEmptyBoxDrawsNothing) {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QImage before = image;
    QPainter p(&image);
    FragmentTilePainter::paint(p, {QRectF(5, 5, 0, 10), 1, 0});
    p.end();
    EXPECT_EQ(image, before);
}

}  // namespace
}  // namespace korvalt
