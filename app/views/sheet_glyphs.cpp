/*
 * Draws the sheets' small pictures from vector shapes and renders them into icons. paintSheetGlyph
 * fits a square grid into the target box and hands over to paintOnGrid, which strokes the chosen
 * glyph in grid units. sheetGlyphIcon takes the same route for each pixmap size, so an icon and a
 * directly painted glyph show the same shapes.
 */
#include "app/views/sheet_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace korvalt {

namespace {

constexpr double kGrid = 24.0;

// Coordinates are grid units, so the caller sets the transform first; the 2-unit pen scales with
// it, to 4 px on a 48 px icon. Pen and brush stay changed on return, which the caller's save and
// restore undo.
void paintOnGrid(QPainter& p, SheetGlyph glyph, const QColor& color) {
    p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
        case SheetGlyph::gpsTrack: {
            // A location pin over a short track.
            QPainterPath pin;
            pin.moveTo(12, 21);
            pin.cubicTo(7, 15, 5, 12, 5, 9);
            // Qt angles run counter-clockwise from three o'clock, so this sweeps clockwise from
            // (5, 9) over the top to (19, 9), where the next curve starts.
            pin.arcTo(QRectF(5, 2, 14, 14), 180, -180);
            pin.cubicTo(19, 12, 17, 15, 12, 21);
            p.drawPath(pin);
            p.drawEllipse(QPointF(12, 9), 2.5, 2.5);
            break;
        }
        case SheetGlyph::timeline: {
            // Straight legs between three splits.
            p.drawLine(QPointF(4, 17), QPointF(10, 9));
            p.drawLine(QPointF(10, 9), QPointF(20, 13));
            p.setBrush(color);
            for (const QPointF& at : {QPointF(4, 17), QPointF(10, 9), QPointF(20, 13)}) {
                p.drawEllipse(at, 2.2, 2.2);
            }
            break;
        }
        case SheetGlyph::search:
            p.drawEllipse(QPointF(10, 10), 6, 6);
            p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
            break;
        case SheetGlyph::download: {
            p.drawLine(QPointF(12, 4), QPointF(12, 15));
            QPainterPath head;
            head.moveTo(7, 10);
            head.lineTo(12, 15);
            head.lineTo(17, 10);
            p.drawPath(head);
            p.drawLine(QPointF(5, 20), QPointF(19, 20));
            break;
        }
        case SheetGlyph::upload: {
            p.drawLine(QPointF(12, 15), QPointF(12, 4));
            QPainterPath head;
            head.moveTo(7, 9);
            head.lineTo(12, 4);
            head.lineTo(17, 9);
            p.drawPath(head);
            p.drawLine(QPointF(5, 20), QPointF(19, 20));
            break;
        }
        case SheetGlyph::image: {
            // A framed picture of a hill under the sun.
            p.drawRoundedRect(QRectF(4, 5, 16, 14), 2, 2);
            QPainterPath hill;
            hill.moveTo(5, 17);
            hill.lineTo(10, 11);
            hill.lineTo(14, 15);
            hill.lineTo(16, 13);
            hill.lineTo(19, 17);
            p.drawPath(hill);
            p.drawEllipse(QPointF(15.5, 9), 1.5, 1.5);
            break;
        }
        case SheetGlyph::busy:
            // Angles are in sixteenths of a degree: from twelve o'clock clockwise to nine, leaving
            // the upper left quarter open.
            p.drawArc(QRectF(5, 5, 14, 14), 90 * 16, -270 * 16);
            break;
    }
}

}  // namespace

void paintSheetGlyph(QPainter& painter, SheetGlyph glyph, const QRectF& box, const QColor& color) {
    const double side = std::min(box.width(), box.height());
    if (side <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves before scaling, while offsets are still in the box's units: a 40 by 20 box at the
    // origin has side 20 and puts the grid's corner at (10, 0).
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    paintOnGrid(painter, glyph, color);
    painter.restore();
}

QIcon sheetGlyphIcon(SheetGlyph glyph, const QColor& color) {
    QIcon icon;
    for (const int size : {16, 20, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintSheetGlyph(painter, glyph, QRectF(0, 0, size, size), color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace korvalt
