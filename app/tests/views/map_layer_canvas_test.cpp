#include "app/views/map_layer_canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <thread>
#include <vector>

namespace korvalt {
namespace {

// A long zigzag track, long enough that its simplified runs are remembered between strokes.
std::vector<Pixel> layerCanvasZigzag() {
    std::vector<Pixel> points;
    for (int i = 0; i < 2000; ++i) {
        points.push_back({10 + i * 0.09, 100 + 40 * std::sin(i / 7.0)});
    }
    return points;
}

QImage layerCanvasStroke(const std::vector<Pixel>& points, std::uint32_t color) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    MapLayerCanvas canvas(painter, 1.0);
    canvas.strokePolyline(points, {color, 2.0});
    painter.end();
    return image;
}

// Tracks stroked one after another on a thread draw what each draws on a thread that stroked
// nothing before: a track with one corner moved, of the same length, is not taken for the one
// stroked just before it, and a track stroked again after another is still itself. Opaque
// tracks are stroked in pieces and faded ones as one path; both go through the same runs.
TEST(MapLayerCanvasTest, StrokedTracksDrawThemselvesWhateverWasStrokedBefore) {
    const std::vector<Pixel> first = layerCanvasZigzag();
    std::vector<Pixel> moved = first;
    moved[1000].y += 60;
    for (const std::uint32_t color : {0xFFD81B60u, 0x80D81B60u}) {
        const QImage firstBefore = layerCanvasStroke(first, color);
        const QImage movedAfter = layerCanvasStroke(moved, color);
        const QImage firstAgain = layerCanvasStroke(first, color);
        QImage freshMoved;
        QImage freshFirst;
        std::thread([&] {
            freshMoved = layerCanvasStroke(moved, color);
            freshFirst = layerCanvasStroke(first, color);
        }).join();
        EXPECT_NE(firstBefore, movedAfter) << std::hex << color;
        EXPECT_EQ(movedAfter, freshMoved) << std::hex << color;
        EXPECT_EQ(firstBefore, freshFirst) << std::hex << color;
        EXPECT_EQ(firstAgain, freshFirst) << std::hex << color;
    }
}

}  // namespace
}  // namespace korvalt
