/*
 * Draws each icon as paths on a 24-unit square and scales them into whatever box is asked for.
 * paintIcon() fits and centres that square, then paintOnGrid() sets the pen and picks the shape,
 * handing ids it does not draw itself to paintToolIcon(). makeIcon() wraps the same drawing in a
 * QIcon engine, which paints afresh for each size requested of it. Shapes change the painter's pen
 * and brush freely, since paintIcon() saves and restores the painter around them.
 */
#include "app/views/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "app/views/tool_icons.h"

namespace korvalt {

namespace {

constexpr double kGrid = 24.0;
// In grid units, so the line scales with the icon: in a 48-unit box it comes out 4 wide, in a
// 20-unit one about 1.7.
constexpr double kStroke = 2.0;

QPainterPath arrow(double angleDegrees) {
    // An arrow pointing right, turned to `angleDegrees` about the centre.
    QPainterPath path;
    path.moveTo(5, 12);
    path.lineTo(19, 12);
    path.moveTo(13, 6);
    path.lineTo(19, 12);
    path.lineTo(13, 18);
    // Qt applies the last transform added first, so a point is moved to the origin, turned and
    // moved back. With 90 degrees the tip (19, 12) becomes (7, 0), then (0, 7), then (12, 19): y
    // grows downwards, so the arrow points down.
    QTransform turn;
    turn.translate(12, 12);
    turn.rotate(angleDegrees);
    turn.translate(-12, -12);
    return turn.map(path);
}

QPainterPath gear() {
    // Eight teeth: each a trapezoid from the root circle out to the tip, with a round hole.
    constexpr int kTeeth = 8;
    constexpr double kRoot = 7.2;
    constexpr double kTip = 10.5;
    const auto at = [](double radius, double degrees) {
        const double a = degrees * M_PI / 180.0;
        return QPointF(12 + radius * std::cos(a), 12 + radius * std::sin(a));
    };
    QPainterPath path;
    for (int k = 0; k < kTeeth; ++k) {
        // Each tooth takes 45 degrees, from centre - 22.5 to centre + 22.5. Tooth 0 rises between
        // -13 and -8 and falls between 8 and 13; the line to the start of tooth 1, at 22.5, then
        // runs along the root.
        const double centre = k * 360.0 / kTeeth;
        const QPointF start = at(kRoot, centre - 22.5);
        if (k == 0) {
            path.moveTo(start);
        } else {
            path.lineTo(start);
        }
        path.lineTo(at(kRoot, centre - 13));
        path.lineTo(at(kTip, centre - 8));
        path.lineTo(at(kTip, centre + 8));
        path.lineTo(at(kRoot, centre + 13));
    }
    path.closeSubpath();
    path.addEllipse(QPointF(12, 12), 3.4, 3.4);
    // Points in the hole lie inside both outlines, an even count, so they stay unfilled. Both
    // outlines run clockwise, and the winding rule would fill the hole.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

void strokePath(QPainter& p, const QPainterPath& path) {
    // An open path is filled as if it were closed, so a brush left set would paint the inside of
    // shapes meant as lines.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void paintOnGrid(QPainter& p, IconId id, const QColor& color) {
    QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (id) {
        case IconId::exitDoor: {
            // The door's right side is open between y = 8 and y = 16, and the arrow leaves through
            // that gap.
            QPainterPath door;
            door.moveTo(12, 8);
            door.lineTo(12, 4);
            door.lineTo(4, 4);
            door.lineTo(4, 20);
            door.lineTo(12, 20);
            door.lineTo(12, 16);
            strokePath(p, door);
            QPainterPath out;
            out.moveTo(9, 12);
            out.lineTo(20.5, 12);
            out.moveTo(16.5, 8);
            out.lineTo(20.5, 12);
            out.lineTo(16.5, 16);
            strokePath(p, out);
            break;
        }
        case IconId::arrowBack:
            strokePath(p, arrow(180));
            break;
        case IconId::arrowForward:
            strokePath(p, arrow(0));
            break;
        case IconId::arrowUp:
            strokePath(p, arrow(-90));
            break;
        case IconId::arrowDown:
            strokePath(p, arrow(90));
            break;
        case IconId::gear:
            // Filled without a pen; the stroke would widen the teeth by 1 unit on each side and
            // narrow the hole.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(gear());
            break;
        case IconId::help: {
            p.drawEllipse(QPointF(12, 12), 9, 9);
            QPainterPath hook;
            hook.moveTo(9.2, 9.6);
            hook.cubicTo(9.2, 6.2, 14.8, 6.2, 14.8, 9.4);
            hook.cubicTo(14.8, 11.6, 12, 11.6, 12, 14);
            strokePath(p, hook);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 17.2), 1.3, 1.3);
            break;
        }
        case IconId::close:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case IconId::check: {
            QPainterPath tick;
            tick.moveTo(4.5, 12.5);
            tick.lineTo(9.5, 17.5);
            tick.lineTo(19.5, 7);
            strokePath(p, tick);
            break;
        }
        case IconId::add:
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case IconId::remove:
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case IconId::menu:
            for (const double y : {6.5, 12.0, 17.5}) {
                p.drawLine(QPointF(4, y), QPointF(20, y));
            }
            break;
        case IconId::play: {
            QPainterPath triangle;
            triangle.moveTo(8, 5);
            triangle.lineTo(19, 12);
            triangle.lineTo(8, 19);
            triangle.closeSubpath();
            p.setBrush(color);
            p.drawPath(triangle);
            break;
        }
        case IconId::pause:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
            p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
            break;
        case IconId::share: {
            p.drawLine(QPointF(7, 12), QPointF(17, 6));
            p.drawLine(QPointF(7, 12), QPointF(17, 18));
            p.setBrush(color);
            for (const QPointF c : {QPointF(6, 12), QPointF(18, 5.5), QPointF(18, 18.5)}) {
                p.drawEllipse(c, 2.6, 2.6);
            }
            break;
        }
        case IconId::save: {
            QPainterPath body;
            body.moveTo(5, 4);
            body.lineTo(16, 4);
            body.lineTo(20, 8);
            body.lineTo(20, 20);
            body.lineTo(4, 20);
            body.lineTo(4, 5);
            body.closeSubpath();
            strokePath(p, body);
            // strokePath() has left the brush off, so these two are outlines as well.
            p.drawRect(QRectF(8, 4, 7, 5));
            p.drawEllipse(QPointF(12, 14.5), 2.5, 2.5);
            break;
        }
        case IconId::folderOpen: {
            QPainterPath folder;
            folder.moveTo(3, 19);
            folder.lineTo(3, 5);
            folder.lineTo(9, 5);
            folder.lineTo(11, 7);
            folder.lineTo(19, 7);
            folder.lineTo(19, 10);
            strokePath(p, folder);
            QPainterPath front;
            front.moveTo(3, 19);
            front.lineTo(6.5, 10);
            front.lineTo(21.5, 10);
            front.lineTo(18, 19);
            front.closeSubpath();
            strokePath(p, front);
            break;
        }
        case IconId::refresh: {
            QPainterPath loop;
            // Angles run anticlockwise from three o'clock: the arc starts at 60 degrees and sweeps
            // 290 to 350, which leaves a 70-degree gap on the right for the arrow head. Without
            // arcMoveTo() the path would begin with a line from (0, 0).
            loop.arcMoveTo(QRectF(5, 5, 14, 14), 60);
            loop.arcTo(QRectF(5, 5, 14, 14), 60, 290);
            strokePath(p, loop);
            QPainterPath head;
            head.moveTo(15.5, 3.5);
            head.lineTo(15.6, 6.9);
            head.lineTo(19, 7.4);
            strokePath(p, head);
            break;
        }
        case IconId::uploadFile: {
            // A sheet with a folded corner and an arrow going up out of it.
            QPainterPath sheet;
            sheet.moveTo(14, 3);
            sheet.lineTo(6, 3);
            sheet.lineTo(6, 21);
            sheet.lineTo(18, 21);
            sheet.lineTo(18, 7);
            sheet.closeSubpath();
            sheet.moveTo(14, 3);
            sheet.lineTo(14, 7);
            sheet.lineTo(18, 7);
            strokePath(p, sheet);
            QPainterPath up;
            up.moveTo(12, 18);
            up.lineTo(12, 10.5);
            up.moveTo(9, 13.5);
            up.lineTo(12, 10.5);
            up.lineTo(15, 13.5);
            strokePath(p, up);
            break;
        }
        case IconId::stopSquare:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
            break;
        case IconId::lineChart: {
            // Axes and a rising line through three points.
            QPainterPath axes;
            axes.moveTo(4, 4);
            axes.lineTo(4, 20);
            axes.lineTo(20, 20);
            strokePath(p, axes);
            QPainterPath line;
            line.moveTo(7, 16);
            line.lineTo(11, 11);
            line.lineTo(14, 13.5);
            line.lineTo(19.5, 6.5);
            strokePath(p, line);
            break;
        }
        case IconId::doneAll: {
            // Two ticks, the second overlapping the first: everything is done.
            QPainterPath ticks;
            ticks.moveTo(2.5, 12.5);
            ticks.lineTo(7, 17);
            ticks.lineTo(15.5, 7.5);
            // The short arm of the second tick starts at x = 10, clear of the first tick's long
            // arm, which is at about 8.3 at that height.
            ticks.moveTo(10, 15.5);
            ticks.lineTo(11.5, 17);
            ticks.lineTo(21, 7);
            strokePath(p, ticks);
            break;
        }
        default:
            // A new id without a case above ends up here, with the pen and the grid already set.
            paintToolIcon(p, id, color);
            break;
    }
}

class PathIconEngine final : public QIconEngine {
  public:
    PathIconEngine(IconId id, QColor color, QColor disabled)
        : id_(id), color_(std::move(color)), disabled_(std::move(disabled)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        paintIcon(*painter, id_, rect, mode == QIcon::Disabled ? disabled_ : color_);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new QPixmap has undefined content, so it is cleared before the strokes go on.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new PathIconEngine(id_, color_, disabled_); }

  private:
    IconId id_;
    QColor color_;
    QColor disabled_;
};

}  // namespace

void paintIcon(QPainter& painter, IconId id, const QRectF& box, const QColor& color) {
    const double side = std::min(box.width(), box.height());
    // An empty box has nothing to draw in, and the scale would be zero.
    if (side <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side decides the size. A 40 by 20 box at the origin gives side 20, a shift of
    // (10, 0) and a scale of 20 / 24; the shift comes first, so that it is in the box's units.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    paintOnGrid(painter, id, color);
    painter.restore();
}

QIcon makeIcon(IconId id, const QColor& color, const QColor& disabled) {
    QColor faded = disabled;
    // An invalid colour means that none was given. The icon's own alpha is then multiplied by
    // 0.38, so an opaque colour drops to 0.38 and a half-transparent one to 0.19.
    if (!faded.isValid()) {
        faded = color;
        faded.setAlphaF(color.alphaF() * 0.38);
    }
    return QIcon(new PathIconEngine(id, color, faded));
}

}  // namespace korvalt
