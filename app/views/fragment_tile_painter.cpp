#include "app/views/fragment_tile_painter.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include "app/view_models/memory_fragment_stage_models.h"

namespace korvalt {

void FragmentTilePainter::paint(QPainter& painter, const Input& input) {
    const QRectF rect = input.rect.normalized();
    if (rect.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(rect.center());
    // Turned in whole degrees modulo a full turn, so any stored angle draws.
    painter.rotate(input.rotationDeg % 360);
    const QRectF tile(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height());
    QPainterPath shape;
    shape.addRoundedRect(tile, 6, 6);
    painter.fillPath(shape, QColor::fromRgba(fragmentTileColor(input.piece)));
    // The stripe follows the tile's rounded top corners. Cut as a path rather than through a
    // clip, which would make the painter build a mask of the whole device for every tile.
    QPainterPath band;
    band.addRect(QRectF(tile.left(), tile.top(), tile.width(), 4));
    painter.fillPath(shape.intersected(band), QColor(255, 255, 255, 179));
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(tile, Qt::AlignCenter,
                     QString::number(static_cast<long long>(input.piece) + 1));
    painter.restore();
}

}  // namespace korvalt
