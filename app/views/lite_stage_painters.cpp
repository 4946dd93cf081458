/*
 * Paints single grid cells and the turned colour sample with plain QPainter calls and keeps no
 * state between calls. Both painters fill a rounded shape first and lay the details over it. Their
 * work sits between save and restore, so the caller's pen, clip and transform come back unchanged.
 */
#include "app/views/lite_stage_painters.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "app/views/mini_map_painter.h"

namespace korvalt {

namespace {

constexpr double kCellRadius = 8;

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A light band of `height` along the top edge of `shape`, clipped to its rounded corners.
void topStripe(QPainter& p, const QPainterPath& shape, const QRectF& rect, double height,
               QRgb color) {
    p.save();
    p.setClipPath(shape, Qt::IntersectClip);
    p.fillRect(QRectF(rect.left(), rect.top(), rect.width(), height), QColor::fromRgba(color));
    p.restore();
}

void paintOddZoomTile(QPainter& p, const QRectF& cellRect, const LiteCell& cell) {
    p.save();
    const QPointF centre = cellRect.center();
    // With the origin moved to the cell's centre before the scaling, the zoom enlarges the tile
    // about that centre and not towards a corner.
    p.translate(centre);
    p.scale(cell.zoom, cell.zoom);
    const double half = kOddZoomTileSide / 2.0;
    const QRectF tile(-half, -half, kOddZoomTileSide, kOddZoomTileSide);
    const QPainterPath shape = rounded(tile, 4);
    p.fillPath(shape, QColor::fromRgba(kLiteMiniMapTile));
    p.save();
    p.setClipPath(shape, Qt::IntersectClip);
    MiniMapPainter::paint(p, {cell.miniMapSeed, tile});
    p.restore();
    p.setPen(QPen(QColor::fromRgba(kLiteMiniMapBorder), 1.0));
    p.setBrush(Qt::NoBrush);
    // A stroke straddles its path, so half a pen width of inset keeps the border inside the tile.
    p.drawPath(rounded(tile.adjusted(0.5, 0.5, -0.5, -0.5), 4));
    p.restore();
}

}  // namespace

void LiteCellPainter::paint(QPainter& painter, const Input& input) {
    if (!input.rect.isValid()) {
        return;
    }
    QPainter& p = painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF& r = input.rect;
    const QPainterPath shape = rounded(r, kCellRadius);
    // An unset `fill` is an invalid colour and falls back to the cell's own.
    const QColor fill = input.fill.isValid() ? input.fill : QColor::fromRgba(input.cell.color);
    p.fillPath(shape, fill);
    switch (input.style) {
        case LiteCellStyle::corridor:
            if (input.cell.label) {
                p.setPen(Qt::white);
                p.setFont(input.labelFont);
                p.drawText(r, Qt::AlignCenter, QString::fromStdString(*input.cell.label));
            }
            break;
        case LiteCellStyle::match:
            topStripe(p, shape, r, 3, 0x8AFFFFFF);
            break;
        case LiteCellStyle::oddZoom:
            paintOddZoomTile(p, r, input.cell);
            if (input.cell.marked) {
                p.setPen(QPen(QColor::fromRgba(kLiteMarkedOutline), 3));
                p.setBrush(Qt::NoBrush);
                // The pen reaches 1.5 to each side, so this inset puts its outer edge on the
                // cell's edge; the radius drops from 8 to 6.5 to keep the corners parallel.
                p.drawPath(rounded(r.adjusted(1.5, 1.5, -1.5, -1.5), kCellRadius - 1.5));
            }
            break;
    }
    p.restore();
}

double MatchSamplePainter::extent() {
    return std::ceil(kMatchSampleSide * kMatchSampleMaxScale) + 2;
}

void MatchSamplePainter::paint(QPainter& painter, const Input& input) {
    QPainter& p = painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(input.centre);
    p.rotate(input.rotationDeg % 360);
    const double scale = matchSampleScale(input.scale);
    // The tile and its stripe are both laid out in unscaled units, so at scale 1.5 the stripe of 4
    // comes out 6 high and turns with the tile.
    p.scale(scale, scale);
    const double half = kMatchSampleSide / 2.0;
    const QRectF tile(-half, -half, kMatchSampleSide, kMatchSampleSide);
    const QPainterPath shape = rounded(tile, 8);
    p.fillPath(shape, QColor::fromRgba(input.color));
    topStripe(p, shape, tile, 4, 0xB3FFFFFF);
    p.restore();
}

}  // namespace korvalt
