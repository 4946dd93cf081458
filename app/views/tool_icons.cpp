/*
 * Draws tool icons as vector strokes and fills around the centre (12, 12), with coordinates from
 * about 2 to 22, so the painter must already be scaled to that grid. paintToolIcon picks the shape
 * by id and builds it from the small helpers or from direct painter calls. Outlines take the pen
 * the painter arrives with, while `color` serves the solid parts, so the two must agree for an
 * icon of one colour. Shapes drawn directly also take the current brush, so the painter has to
 * come with none set for them to stay hollow.
 */
#include "app/views/tool_icons.h"

#include <QPainterPath>

#include <cmath>

namespace korvalt {

namespace {

// Draws with the caller's pen and leaves the brush off afterwards, so a later drawEllipse or
// drawRect in the same icon stays hollow too.
void stroke(QPainter& p, const QPainterPath& path) {
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Saves and restores the painter so that the pen and brush used for outlines survive a solid part.
// With the pen off, the shape ends at its path instead of growing by half a line width.
void fill(QPainter& p, const QPainterPath& path, const QColor& color) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    p.restore();
}

void dot(QPainter& p, QPointF at, double r, const QColor& color) {
    QPainterPath path;
    path.addEllipse(at, r, r);
    fill(p, path, color);
}

// Leaves the path open: a caller that wants a closed outline repeats the first point or calls
// closeSubpath(). An empty list gives an empty path, which draws nothing.
QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : points) {
        if (first) {
            path.moveTo(pt);
            first = false;
        } else {
            path.lineTo(pt);
        }
    }
    return path;
}

// A map pin whose round head is centred at (12, 9).
QPainterPath pin() {
    QPainterPath path;
    path.moveTo(12, 21);
    path.cubicTo(7, 15, 5.5, 12.5, 5.5, 9.5);
    // Starts at 180 degrees, the point (5.5, 9.5) where the curve above ended, and sweeps
    // clockwise over the top to (18.5, 9.5); arcTo would bridge any mismatch with a straight line.
    path.arcTo(QRectF(5.5, 3, 13, 13), 180, -180);
    path.cubicTo(18.5, 12.5, 17, 15, 12, 21);
    return path;
}

QPainterPath cloudOutline() {
    QPainterPath path;
    path.moveTo(7, 18);
    // Three clockwise arcs make the left, top and right bulges. arcTo joins each to the last with
    // a short straight line, and closeSubpath() draws the flat base from (18.25, 18) back to (7,
    // 18).
    path.arcTo(QRectF(2.5, 10.5, 7.5, 7.5), 270, -180);
    path.arcTo(QRectF(6, 5, 11, 11), 160, -150);
    path.arcTo(QRectF(14.5, 10.5, 7.5, 7.5), 90, -180);
    path.closeSubpath();
    return path;
}

// A curved arrow along the circle of radius 7 about the centre, from `from` degrees through
// `span`, with its head at the end.
void arcArrow(QPainter& p, double from, double span) {
    const QRectF box(5, 5, 14, 14);
    QPainterPath arc;
    arc.arcMoveTo(box, from);
    arc.arcTo(box, from, span);
    stroke(p, arc);
    const double end = (from + span) * M_PI / 180.0;
    // Qt counts angles counter-clockwise while y grows downwards, hence the minus on the sine. For
    // from = 20 and span = 140 the end is 160 degrees and the tip about (5.4, 9.6).
    const QPointF tip(12 + 7 * std::cos(end), 12 - 7 * std::sin(end));
    // The tangent in the direction of travel.
    const double sign = span > 0 ? 1.0 : -1.0;
    const QPointF along(-std::sin(end) * sign, -std::cos(end) * sign);
    const QPointF side(along.y(), -along.x());
    // The two barbs start 3.5 back along the tangent and 3 to either side, so the head follows the
    // arc's direction for a positive or negative span.
    stroke(p, polyline({tip - along * 3.5 + side * 3, tip, tip - along * 3.5 - side * 3}));
}

}  // namespace

// Pen and transform come back as they were, but the brush may not, since stroke() clears it. An id
// with no case here draws nothing.
void paintToolIcon(QPainter& p, IconId id, const QColor& color) {
    switch (id) {
        case IconId::gpsFixed:
            p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
            dot(p, QPointF(12, 12), 2.5, color);
            p.drawLine(QPointF(12, 2.5), QPointF(12, 5.5));
            p.drawLine(QPointF(12, 18.5), QPointF(12, 21.5));
            p.drawLine(QPointF(2.5, 12), QPointF(5.5, 12));
            p.drawLine(QPointF(18.5, 12), QPointF(21.5, 12));
            break;
        case IconId::rotateLeft:
            // A positive span runs counter-clockwise: from the lower right, over the top, to 190
            // degrees on the left, where the head points down.
            arcArrow(p, -60, 250);
            break;
        case IconId::syncArrows:
            // Each arc covers 140 degrees and the second is the first turned by 180, which leaves
            // two gaps of 40 degrees between them.
            arcArrow(p, 20, 140);
            arcArrow(p, 200, 140);
            break;
        case IconId::ruler: {
            QPainterPath body;
            body.addRect(QRectF(3, 8, 18, 8));
            stroke(p, body);
            for (const double x : {7.0, 11.0, 15.0, 19.0}) {
                // Marks fall at x = 6, 10, 14 and 18; the second and fourth reach down to 13, the
                // others to 11.
                p.drawLine(QPointF(x - 1, 8), QPointF(x - 1, x == 11.0 || x == 19.0 ? 13 : 11));
            }
            break;
        }
        case IconId::screenRotation: {
            QTransform turn;
            // QTransform applies the last call first: the phone's centre moves to the origin, it
            // turns 40 degrees counter-clockwise, then moves back. Mapping the path rather than
            // turning the painter leaves arcArrow below unrotated.
            turn.translate(12, 12);
            turn.rotate(-40);
            turn.translate(-12, -12);
            QPainterPath phone;
            phone.addRoundedRect(QRectF(8.5, 4, 7, 16), 1.5, 1.5);
            stroke(p, turn.map(phone));
            arcArrow(p, 100, 60);
            break;
        }
        case IconId::picture: {
            QPainterPath frame;
            frame.addRoundedRect(QRectF(3.5, 4.5, 17, 15), 1.5, 1.5);
            stroke(p, frame);
            stroke(p, polyline({{5, 17.5}, {9.5, 12}, {13, 15.5}, {15.5, 13}, {19, 17.5}}));
            dot(p, QPointF(15.5, 8.5), 1.6, color);
            break;
        }
        case IconId::globeSearch:
            p.drawEllipse(QPointF(10.5, 10.5), 7, 7);
            p.drawEllipse(QPointF(10.5, 10.5), 3, 7);
            p.drawLine(QPointF(3.5, 10.5), QPointF(17.5, 10.5));
            p.drawLine(QPointF(16, 16), QPointF(21, 21));
            break;
        case IconId::cloud:
            stroke(p, cloudOutline());
            break;
        case IconId::cloudUpload:
            stroke(p, cloudOutline());
            p.drawLine(QPointF(12, 16), QPointF(12, 10));
            stroke(p, polyline({{9.5, 12.5}, {12, 10}, {14.5, 12.5}}));
            break;
        case IconId::flask:
            stroke(p, polyline({{9, 3.5},
                                {9, 10},
                                {4, 19},
                                {4.5, 20.5},
                                {19.5, 20.5},
                                {20, 19},
                                {15, 10},
                                {15, 3.5}}));
            p.drawLine(QPointF(7.5, 3.5), QPointF(16.5, 3.5));
            p.drawLine(QPointF(6.5, 15), QPointF(17.5, 15));
            break;
        case IconId::eye:
        case IconId::eyeOff: {
            QPainterPath lid;
            lid.moveTo(2.5, 12);
            // A quadratic curve reaches only halfway to its control point: from y = 12 towards 3
            // it peaks at 7.5, and the lower lid dips to 16.5. The circle of radius 3 fits between
            // them.
            lid.quadTo(12, 3, 21.5, 12);
            lid.quadTo(12, 21, 2.5, 12);
            stroke(p, lid);
            p.drawEllipse(QPointF(12, 12), 3, 3);
            if (id == IconId::eyeOff) {
                p.drawLine(QPointF(4, 4), QPointF(20, 20));
            }
            break;
        }
        case IconId::mapSheet:
            stroke(p, polyline({{3, 6},
                                {9, 3.5},
                                {15, 6},
                                {21, 3.5},
                                {21, 18},
                                {15, 20.5},
                                {9, 18},
                                {3, 20.5},
                                {3, 6}}));
            // The folds join corners of the outline above, so moving one of those points means
            // moving the fold as well.
            p.drawLine(QPointF(9, 3.5), QPointF(9, 18));
            p.drawLine(QPointF(15, 6), QPointF(15, 20.5));
            break;
        case IconId::runner:
            dot(p, QPointF(14, 4.5), 2, color);
            stroke(p, polyline({{7, 10}, {10.5, 8}, {14, 9}, {12.5, 14}, {16, 17}, {16, 21}}));
            stroke(p, polyline({{12.5, 14}, {9.5, 17.5}, {5, 18.5}}));
            stroke(p, polyline({{14, 9}, {16.5, 12}, {19.5, 12}}));
            break;
        case IconId::navigation: {
            QPainterPath arrowHead = polyline({{12, 3}, {19, 20}, {12, 16}, {5, 20}});
            arrowHead.closeSubpath();
            fill(p, arrowHead, color);
            break;
        }
        case IconId::skipNext: {
            QPainterPath triangle = polyline({{5, 5.5}, {15, 12}, {5, 18.5}});
            triangle.closeSubpath();
            fill(p, triangle, color);
            p.drawLine(QPointF(18, 5.5), QPointF(18, 18.5));
            break;
        }
        case IconId::category: {
            QPainterPath triangle = polyline({{12, 3}, {17, 10.5}, {7, 10.5}});
            triangle.closeSubpath();
            stroke(p, triangle);
            p.drawEllipse(QPointF(7.5, 17), 3.5, 3.5);
            p.drawRect(QRectF(13.5, 13.5, 7, 7));
            break;
        }
        case IconId::letters: {
            // "abc" drawn from strokes.
            p.drawEllipse(QPointF(5.5, 14), 2.5, 2.5);
            // The stem touches the bowl's right edge, 5.5 + 2.5 = 8; the next letter mirrors this
            // with its stem on the left edge, 13.5 - 2.5 = 11.
            p.drawLine(QPointF(8, 11), QPointF(8, 16.5));
            p.drawLine(QPointF(11, 6.5), QPointF(11, 16.5));
            p.drawEllipse(QPointF(13.5, 14), 2.5, 2.5);
            QPainterPath c;
            c.arcMoveTo(QRectF(17, 11.5, 5, 5), 50);
            // Runs from 50 to 310 degrees, which leaves a gap of 100 degrees open to the right.
            c.arcTo(QRectF(17, 11.5, 5, 5), 50, 260);
            stroke(p, c);
            break;
        }
        case IconId::funnel:
            stroke(p, polyline({{3.5, 4.5},
                                {20.5, 4.5},
                                {14, 12.5},
                                {14, 19.5},
                                {10, 21},
                                {10, 12.5},
                                {3.5, 4.5}}));
            break;
        case IconId::flag:
        case IconId::chequeredFlag: {
            p.drawLine(QPointF(5.5, 3), QPointF(5.5, 21));
            QPainterPath cloth = polyline({{5.5, 4}, {19, 4}, {19, 13}, {5.5, 13}});
            cloth.closeSubpath();
            if (id == IconId::flag) {
                fill(p, cloth, color);
            } else {
                stroke(p, cloth);
                for (int row = 0; row < 2; ++row) {
                    for (int col = 0; col < 3; ++col) {
                        // The cloth is 13.5 by 9, exactly three by two squares of 4.5. An even sum
                        // fills (0, 0), (0, 2) and (1, 1), and the outline bounds the rest.
                        if ((row + col) % 2 == 0) {
                            QPainterPath square;
                            square.addRect(QRectF(5.5 + col * 4.5, 4 + row * 4.5, 4.5, 4.5));
                            fill(p, square, color);
                        }
                    }
                }
            }
            break;
        }
        case IconId::filledRing:
            p.save();
            // A pen 3.5 wide on radius 6.5 covers 4.75 to 8.25, which makes the band; save and
            // restore keep that width from outliving this icon.
            p.setPen(QPen(color, 3.5));
            p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
            p.restore();
            break;
        case IconId::filledCircle:
            dot(p, QPointF(12, 12), 7, color);
            break;
        case IconId::tableRows:
            p.drawRect(QRectF(3.5, 4.5, 17, 15));
            p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
            p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
            break;
        case IconId::squareOutline:
            p.drawRect(QRectF(5, 5, 14, 14));
            break;
        case IconId::school: {
            QPainterPath cap = polyline({{2, 9.5}, {12, 4.5}, {22, 9.5}, {12, 14.5}});
            cap.closeSubpath();
            stroke(p, cap);
            stroke(p, polyline({{6.5, 12}, {6.5, 17}, {12, 19.5}, {17.5, 17}, {17.5, 12}}));
            break;
        }
        case IconId::sliders:
            for (const double y : {6.0, 12.0, 18.0}) {
                p.drawLine(QPointF(3.5, y), QPointF(20.5, y));
            }
            dot(p, QPointF(15, 6), 2.2, color);
            dot(p, QPointF(8, 12), 2.2, color);
            dot(p, QPointF(13, 18), 2.2, color);
            break;
        case IconId::placePin:
            stroke(p, pin());
            p.drawEllipse(QPointF(12, 9.5), 2.2, 2.2);
            break;
        case IconId::addLocation:
            stroke(p, pin());
            p.drawLine(QPointF(12, 7), QPointF(12, 12));
            p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 9.5));
            break;
        case IconId::route:
            p.drawEllipse(QPointF(6, 18), 2.5, 2.5);
            p.drawEllipse(QPointF(18, 6), 2.5, 2.5);
            // Starts and ends on the circles' edges, 6 + 2.5 = 8.5 and 18 - 2.5 = 15.5, so the
            // line does not run into them.
            stroke(p, polyline({{8.5, 18}, {15, 18}, {15, 12}, {9, 12}, {9, 6}, {15.5, 6}}));
            break;
        case IconId::chainLink:
            p.save();
            p.translate(12, 12);
            p.rotate(-45);
            // Corner radius 3.5 is half the height of 7, which rounds the ends fully. The links
            // overlap between -0.5 and 0.5, and the painter's turn sets them from lower left to
            // upper right.
            p.drawRoundedRect(QRectF(-10, -3.5, 10.5, 7), 3.5, 3.5);
            p.drawRoundedRect(QRectF(-0.5, -3.5, 10.5, 7), 3.5, 3.5);
            p.restore();
            break;
        case IconId::camera:
            stroke(p, polyline({{3, 8},
                                {7.5, 8},
                                {9, 5.5},
                                {15, 5.5},
                                {16.5, 8},
                                {21, 8},
                                {21, 19},
                                {3, 19},
                                {3, 8}}));
            p.drawEllipse(QPointF(12, 13), 3.5, 3.5);
            break;
        case IconId::bookmarkAdd:
            stroke(p, polyline({{6, 3.5}, {18, 3.5}, {18, 21}, {12, 16.5}, {6, 21}, {6, 3.5}}));
            p.drawLine(QPointF(12, 7), QPointF(12, 12.5));
            p.drawLine(QPointF(9.25, 9.75), QPointF(14.75, 9.75));
            break;
        case IconId::radar: {
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
            p.drawLine(QPointF(12, 12), QPointF(18.5, 5.5));
            dot(p, QPointF(12, 12), 1.5, color);
            break;
        }
        case IconId::grainDots:
            for (const QPointF c : {QPointF(6, 6), QPointF(13, 5), QPointF(18, 9), QPointF(9, 12),
                                    QPointF(16, 15), QPointF(6, 18), QPointF(12, 19)}) {
                dot(p, c, 1.8, color);
            }
            break;
        case IconId::pointingHand:
            stroke(p, polyline({{9, 13},
                                {9, 4.5},
                                {11.5, 4.5},
                                {11.5, 11},
                                {19, 12},
                                {19, 17},
                                {16.5, 21},
                                {10, 21},
                                {5, 15.5},
                                {6.5, 14},
                                {9, 15.5}}));
            break;
        case IconId::timeline:
            stroke(p, polyline({{3, 17}, {9, 9}, {15, 15}, {21, 7}}));
            dot(p, QPointF(9, 9), 2.2, color);
            dot(p, QPointF(15, 15), 2.2, color);
            break;
        case IconId::undo: {
            QPainterPath back;
            back.moveTo(5, 10);
            back.lineTo(15, 10);
            // Bulges to x = 20.25 halfway, not to the control points' 22.
            back.cubicTo(22, 10, 22, 19, 15, 19);
            back.lineTo(9, 19);
            stroke(p, back);
            stroke(p, polyline({{9, 6}, {5, 10}, {9, 14}}));
            break;
        }
        case IconId::group:
            p.drawEllipse(QPointF(9, 8), 3, 3);
            p.drawEllipse(QPointF(16.5, 9), 2.5, 2.5);
            stroke(p, polyline({{3, 20}, {3, 17}, {5.5, 14}, {12.5, 14}, {15, 17}, {15, 20}}));
            stroke(p, polyline({{16, 14}, {19, 14}, {21, 16.5}, {21, 20}}));
            break;
        case IconId::freeHand: {
            QPainterPath line;
            line.moveTo(3, 17);
            line.cubicTo(6, 5, 9, 5, 10, 12);
            // The control points (9, 5) and (11, 19) lie on one line through (10, 12), so the
            // stroke passes the join without a corner.
            line.cubicTo(11, 19, 15, 19, 16, 12);
            line.cubicTo(17, 6, 20, 6, 21, 9);
            stroke(p, line);
            break;
        }
        default:
            break;
    }
}

}  // namespace korvalt
