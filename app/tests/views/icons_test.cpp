#include "app/views/icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

// Ink pixels of `image` inside and outside `box`.
std::pair<int, int> ink(const QImage& image, const QRect& box) {
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                (box.contains(x, y) ? inside : outside) += 1;
            }
        }
    }
    return {inside, outside};
}

TEST(IconsTest, EveryIconDrawsInsideItsBoxAtAnySize) {
    for (const IconId id : kAllIcons) {
        for (const int side : {16, 24, 48}) {
            QImage image(side + 8, side + 8, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            const QRect box(4, 4, side, side);
            paintIcon(painter, id, box, Qt::black);
            painter.end();
            const auto [inside, outside] = ink(image, box.adjusted(-1, -1, 1, 1));
            EXPECT_GT(inside, side) << iconName(id) << " at " << side;
            EXPECT_EQ(outside, 0) << iconName(id) << " at " << side;
        }
    }
}

TEST(IconsTest, TheIconSheetForALook) {
    constexpr int kCell = 56;
    // Dark rows above, the same icons on light rows below.
    const int rows = static_cast<int>((kAllIcons.size() + 5) / 6);
    QImage sheet(kCell * 6, kCell * 2 * rows, QImage::Format_ARGB32);
    sheet.fill(QColor(0x1E, 0x2A, 0x24));
    QPainter painter(&sheet);
    int i = 0;
    for (const IconId id : kAllIcons) {
        const int x = (i % 6) * kCell;
        const QRect dark(x + 12, (i / 6) * kCell + 12, 32, 32);
        paintIcon(painter, id, dark, Qt::white);
        const QRect light(x + 12, (i / 6 + rows) * kCell + 12, 32, 32);
        painter.fillRect(light.adjusted(-12, -12, 12, 12), QColor(0xF3, 0xF7, 0xF4));
        paintIcon(painter, id, light, QColor(0x1B, 0x6B, 0x4A));
        ++i;
    }
    painter.end();
    EXPECT_TRUE(std::filesystem::exists(
        ui_test::saveScreenshot(sheet, KORVALT_SCREENSHOT_DIR, QStringLiteral("icons"))));
    const QIcon icon = makeIcon(IconId::gear, Qt::white);
    EXPECT_FALSE(icon.pixmap(24, 24).isNull());
    EXPECT_NE(icon.pixmap(24, 24, QIcon::Disabled).toImage(), icon.pixmap(24, 24).toImage());
}

}  // namespace
}  // namespace korvalt
