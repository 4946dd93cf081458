/*
 * Draws the lines that miniMapLines yields for a seed, scaled to the box, and restores the
 * painter's state afterwards.
 */
#include "app/views/mini_map_painter.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include "app/view_models/lite_stage_models.h"

namespace korvalt {

void MiniMapPainter::paint(QPainter& painter, const Input& input) {
    // A box without positive width and height draws nothing.
    if (!input.box.isValid()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(kLiteMiniMapLine), 1.0));
    const QRectF& box = input.box;
    for (const auto& line : miniMapLines(input.seed)) {
        // Ends are fractions of the width: in a box 40 wide starting at 10, 0.25 lands at 20.
        painter.drawLine(QPointF(box.left() + line.top * box.width(), box.top()),
                         QPointF(box.left() + line.bottom * box.width(), box.bottom()));
    }
    painter.restore();
}

}  // namespace korvalt
