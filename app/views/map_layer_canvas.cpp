#include "app/views/map_layer_canvas.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "app/services/qt/qt_image_pixels.h"

namespace korvalt {

namespace {

bool finite(const Pixel& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool usable(double size) {
    return std::isfinite(size) && size > 0.0;
}

QPen strokePen(const MapStroke& stroke, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    QPen pen(argbColor(stroke.color), stroke.width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(4.0);
    return pen;
}

// Twice the signed area; its sign tells the winding.
double windingArea(const std::vector<Pixel>& points) {
    double sum = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Pixel& a = points[i];
        const Pixel& b = points[(i + 1) % points.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// How far a simplified track may stray from the given one, in screen pixels: well below what
// anti-aliasing shows.
constexpr double kSimplifyScreenPx = 0.1;

// Strokes with more points than this are drawn in bands of this many device rows.
constexpr std::size_t kBandFromPoints = 16;
constexpr int kBandRows = 64;
// Points of one piece of an opaque stroke.
constexpr std::size_t kPiecePoints = 16;

// Texts far larger than any screen are not laid out at all.
constexpr double kMaxTextScreenPx = 4096.0;

}  // namespace

void drawMapImage(QPainter& painter, const DecodedImage& image, const QSizeF& size) {
    const QImage pixels = qtImage(image);
    if (pixels.isNull() || !std::isfinite(size.width()) || !std::isfinite(size.height()) ||
        size.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(QPointF(0, 0), size), pixels);
    painter.restore();
}

QPainterPath clearAreaPath(const ClearArea& area) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Qt's ellipses run right, bottom, left, top: a positive signed area in image coordinates.
    // Polygons are turned to match, whichever way their maker wound them.
    for (const ClearPolygon& polygon : area.polygons) {
        std::vector<Pixel> points;
        points.reserve(polygon.points.size());
        std::copy_if(polygon.points.begin(), polygon.points.end(), std::back_inserter(points),
                     finite);
        if (points.size() < 3) {
            continue;
        }
        if (windingArea(points) < 0.0) {
            std::reverse(points.begin(), points.end());
        }
        QPolygonF shape;
        shape.reserve(static_cast<qsizetype>(points.size()));
        for (const Pixel& p : points) {
            shape.append(toQt(p));
        }
        path.addPolygon(shape);
        path.closeSubpath();
    }
    for (const ClearCircle& circle : area.circles) {
        if (finite(circle.center) && usable(circle.radius)) {
            path.addEllipse(toQt(circle.center), circle.radius, circle.radius);
        }
    }
    return path;
}

MapLayerCanvas::MapLayerCanvas(QPainter& painter, double zoom)
    : painter_(painter), zoom_(zoom), screen_(painter.worldTransform()) {
    constexpr double kHuge = std::numeric_limits<double>::max() / 4;
    visible_ = {-kHuge, -kHuge, kHuge, kHuge};
    // What the device shows, in device pixels, less what a clip hides.
    std::optional<QRectF> area;
    if (const QPaintDevice* device = painter_.device();
        device != nullptr && device->width() > 0 && device->height() > 0) {
        area = QRectF(0, 0, device->width(), device->height());
        deviceRows_ = device->height();
        if (painter_.hasClipping()) {
            area = area->intersected(screen_.mapRect(painter_.clipBoundingRect()));
        }
    }
    painter_.save();
    painter_.scale(zoom_, zoom_);
    bool invertible = false;
    const QTransform toImage = painter_.worldTransform().inverted(&invertible);
    if (area && invertible) {
        const QRectF seen = toImage.mapRect(*area);
        if (seen.isValid()) {
            // A few screen pixels of slack for anti-aliasing.
            visible_ =
                MapRect{seen.left(), seen.top(), seen.right(), seen.bottom()}.grownBy(4.0 / zoom_);
        }
    }
}

MapLayerCanvas::~MapLayerCanvas() {
    painter_.restore();
}

bool MapLayerCanvas::near(const Pixel& p, double reach) const {
    return finite(p) && visible_.grownBy(reach).contains(p);
}

void MapLayerCanvas::strokeLine(const Pixel& a, const Pixel& b, const MapStroke& stroke,
                                Qt::PenCapStyle cap) {
    if (!usable(stroke.width)) {
        return;
    }
    const std::optional<MapLeg> shown = clipSegment(a, b, visible_.grownBy(stroke.width));
    if (!shown) {
        return;
    }
    painter_.setPen(strokePen(stroke, cap, Qt::RoundJoin));
    painter_.drawLine(toQt(shown->from), toQt(shown->to));
}

void MapLayerCanvas::strokePolyline(std::span<const Pixel> points, const MapStroke& stroke) {
    if (!usable(stroke.width) || points.size() < 2) {
        return;
    }
    const MapRect area = visible_.grownBy(stroke.width);
    std::vector<std::vector<Pixel>> runs = clipPolyline(points, area);
    std::size_t total = 0;
    for (std::vector<Pixel>& run : runs) {
        run = simplifyPolyline(run, kSimplifyScreenPx / zoom_);
        total += run.size();
    }
    const QPen pen = strokePen(stroke, Qt::RoundCap, Qt::RoundJoin);
    if ((stroke.color >> 24) == 0xFF) {
        // Opaque: where pieces overlap nothing darkens, so short pieces, each cheap to fill, draw
        // the same line as one long path at a fraction of its cost.
        strokeInPieces(runs, pen);
        return;
    }
    const QTransform device = painter_.combinedTransform();
    if (total <= kBandFromPoints || deviceRows_ <= 0 || device.type() > QTransform::TxScale ||
        !(device.m22() > 0)) {
        strokeAsOnePath(runs, pen);
        return;
    }
    // Qt's anti-aliasing rasteriser walks a path's whole outline again for every band of rows it
    // renders, so one long track across the view costs rows × length. Cut to bands of the device
    // each piece stays short; the clip gives every pixel to exactly one band, so a faded track is
    // still blended once, and the margin keeps the cut ends and their caps outside the band.
    bool invertible = false;
    const QTransform toImage = device.inverted(&invertible);
    const QRectF reach =
        device.mapRect(QRectF(area.left, area.top, area.right - area.left, area.bottom - area.top));
    const int firstRow = static_cast<int>(std::floor(std::max(reach.top(), 0.0)));
    const int endRow =
        static_cast<int>(std::ceil(std::min(reach.bottom(), static_cast<double>(deviceRows_))));
    const double margin = stroke.width + 2.0 / zoom_;
    std::vector<std::vector<Pixel>> pieces;
    for (int row = firstRow; invertible && row < endRow; row += kBandRows) {
        const double top = toImage.map(QPointF(0, row)).y();
        const double bottom = toImage.map(QPointF(0, std::min(row + kBandRows, endRow))).y();
        const MapRect band{area.left, top - margin, area.right, bottom + margin};
        pieces.clear();
        for (const std::vector<Pixel>& run : runs) {
            for (std::vector<Pixel>& piece : clipPolyline(run, band)) {
                pieces.push_back(std::move(piece));
            }
        }
        if (pieces.empty()) {
            continue;
        }
        painter_.save();
        painter_.setClipRect(QRectF(area.left, top, area.right - area.left, bottom - top),
                             Qt::IntersectClip);
        strokeAsOnePath(pieces, pen);
        painter_.restore();
    }
}

void MapLayerCanvas::strokeInPieces(const std::vector<std::vector<Pixel>>& runs, const QPen& pen) {
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    for (const std::vector<Pixel>& run : runs) {
        for (std::size_t first = 0; first + 1 < run.size(); first += kPiecePoints - 1) {
            const std::size_t end = std::min(run.size(), first + kPiecePoints);
            piece_.clear();
            for (std::size_t i = first; i < end; ++i) {
                piece_.append(toQt(run[i]));
            }
            painter_.drawPolyline(piece_);
        }
    }
}

void MapLayerCanvas::strokeAsOnePath(const std::vector<std::vector<Pixel>>& runs, const QPen& pen) {
    if (runs.empty()) {
        return;
    }
    // One path for all runs: a faded track that crosses itself is blended once, as one stroke.
    QPainterPath path;
    for (const std::vector<Pixel>& run : runs) {
        path.moveTo(toQt(run.front()));
        for (std::size_t i = 1; i < run.size(); ++i) {
            path.lineTo(toQt(run[i]));
        }
    }
    painter_.strokePath(path, pen);
}

void MapLayerCanvas::strokeSegments(std::span<const ColoredPixelSegment> segments, double width,
                                    std::optional<double> alpha) {
    if (!usable(width)) {
        return;
    }
    for (const ColoredRun& run : colorRuns(segments)) {
        const std::uint32_t color = alpha ? colorAtAlpha(run.color, *alpha) : run.color;
        if ((color >> 24) == 0xFF) {
            // Opaque pieces joined end to end cover exactly what their round-capped strokes
            // would: one polyline with round joins draws them in one go.
            strokePolyline(run.points, {color, width});
            continue;
        }
        // A see-through colour darkens where its pieces overlap; each keeps its own stroke.
        for (std::size_t i = 1; i < run.points.size(); ++i) {
            strokeLine(run.points[i - 1], run.points[i], {color, width}, Qt::RoundCap);
        }
    }
}

void MapLayerCanvas::fillCircle(const Pixel& center, double radius, std::uint32_t color) {
    if (!usable(radius) || !near(center, radius)) {
        return;
    }
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(argbColor(color));
    painter_.drawEllipse(toQt(center), radius, radius);
}

void MapLayerCanvas::strokeCircle(const Pixel& center, double radius, const MapStroke& stroke) {
    if (!usable(radius) || !usable(stroke.width) || !near(center, radius + stroke.width)) {
        return;
    }
    painter_.setPen(strokePen(stroke, Qt::FlatCap, Qt::RoundJoin));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawEllipse(toQt(center), radius, radius);
}

void MapLayerCanvas::fillPath(const QPainterPath& path, std::uint32_t color) {
    painter_.fillPath(path, argbColor(color));
}

void MapLayerCanvas::strokeClosedPolygon(std::span<const Pixel> corners, std::uint32_t fill,
                                         const MapStroke& outline, Qt::PenJoinStyle join) {
    QPolygonF polygon;
    for (const Pixel& p : corners) {
        if (!finite(p)) {
            return;
        }
        polygon.append(toQt(p));
    }
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(argbColor(fill));
    painter_.drawPolygon(polygon);
    if (usable(outline.width)) {
        painter_.setPen(strokePen(outline, Qt::FlatCap, join));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawPolygon(polygon);
    }
}

void MapLayerCanvas::drawArrow(const Pixel& tip, double lengthPx, std::optional<double> headingRad,
                               std::uint32_t color) {
    if (!usable(lengthPx) || !near(tip, 2 * lengthPx)) {
        return;
    }
    if (headingRad && !std::isfinite(*headingRad)) {
        headingRad.reset();
    }
    const auto corners = arrowShape(tip, lengthPx, headingRad);
    strokeClosedPolygon(corners, color, {kMapOutlineArgb, arrowOutlineWidth(lengthPx, zoom_)},
                        Qt::MiterJoin);
}

void MapLayerCanvas::drawSquareMarker(const SquareMarker& marker, std::uint32_t color) {
    if (!usable(marker.side) || !usable(marker.strokeWidth) ||
        !near(marker.topLeft, marker.side + marker.strokeWidth)) {
        return;
    }
    painter_.setPen(strokePen({color, marker.strokeWidth}, Qt::FlatCap, Qt::MiterJoin));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(QRectF(toQt(marker.topLeft), QSizeF(marker.side, marker.side)));
}

void MapLayerCanvas::drawText(const std::string& text, const Pixel& anchor, MapTextAnchor how,
                              double sizePx, int weight, std::uint32_t color) {
    const double screenPx = sizePx * zoom_;
    if (text.empty() || !usable(screenPx) || screenPx > kMaxTextScreenPx) {
        return;
    }
    const QString shown = QString::fromStdString(text);
    // Far enough off screen that not even a long line of it could show.
    if (!near(anchor, screenPx * (static_cast<double>(shown.size()) + 2.0) / zoom_)) {
        return;
    }
    const QPaintDevice* device = painter_.device();
    const double dpi = device != nullptr && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    QFont font = QGuiApplication::font();
    // A point size reaches the exact fractional pixel size that a pixel size would round.
    font.setPointSizeF(screenPx * 72.0 / dpi);
    font.setWeight(static_cast<QFont::Weight>(weight));
    const QFontMetricsF metrics(font, device);
    const double width = metrics.horizontalAdvance(shown);
    const double height = metrics.height();
    const QPointF at(anchor.x * zoom_, anchor.y * zoom_);
    QPointF topLeft;
    switch (how) {
        case MapTextAnchor::center:
            topLeft = at - QPointF(width / 2, height / 2);
            break;
        case MapTextAnchor::bottomCenter:
            topLeft = at - QPointF(width / 2, height);
            break;
        case MapTextAnchor::bottomLeft:
            topLeft = at - QPointF(0, height);
            break;
        case MapTextAnchor::topLeft:
            topLeft = at;
            break;
        case MapTextAnchor::leftMiddle:
            topLeft = at - QPointF(0, height / 2);
            break;
    }
    painter_.save();
    painter_.setWorldTransform(screen_);
    painter_.fillRect(QRectF(topLeft, QSizeF(width, height)), argbColor(kMapTextBackgroundArgb));
    painter_.setFont(font);
    painter_.setPen(argbColor(color));
    painter_.drawText(topLeft + QPointF(0, metrics.ascent()), shown);
    painter_.restore();
}

void MapLayerCanvas::drawOffMapHint(const OffMapEdgeHint& hint, double referenceSizeScreenPx) {
    strokeLine(hint.edge, hint.tip,
               {kMapHintArgb, std::max(2.0 / zoom_, 0.15 * referenceSizeScreenPx / zoom_)});
    fillCircle(hint.edge, 3.0 / zoom_, kMapHintArgb);
    drawText(offMapDistanceText(hint.distanceM), hint.tip, MapTextAnchor::topLeft, 12.0 / zoom_,
             kMapTextWeightBold, kMapHintArgb);
}

void MapLayerCanvas::drawFinish(const OverprintEnd& finish, double r) {
    fillCircle(finish.center, r, finish.fill);
    strokeCircle(finish.center, r, finish.outline);
    strokeCircle(finish.center, 0.55 * r, finish.outline);
}

void MapLayerCanvas::drawCourse(const CourseOverprint& course, double diameterPx) {
    const double r = diameterPx / 2.0;
    for (const MapLeg& leg : course.legs) {
        strokeLine(leg.from, leg.to, course.legStroke);
    }
    if (course.start && usable(r) && near(course.start->center, r + course.start->outline.width)) {
        const auto triangle = startTriangle(course.start->center, r, course.startDirectionRad);
        strokeClosedPolygon(triangle, course.start->fill, course.start->outline, Qt::MiterJoin);
    }
    if (course.finish && course.finishBeforeControls) {
        drawFinish(*course.finish, r);
    }
    const double numberSize = controlNumberSize(diameterPx, zoom_);
    for (const OverprintControl& control : course.controls) {
        if (control.legIn) {
            strokeLine(control.legIn->from, control.legIn->to, course.legStroke);
        }
        fillCircle(control.center, r, course.controlFill);
        strokeCircle(control.center, r, control.outline);
        drawText(control.number, control.numberCenter, MapTextAnchor::center, numberSize,
                 kMapTextWeightBold, kCourseArgb);
    }
    if (course.finish && !course.finishBeforeControls) {
        drawFinish(*course.finish, r);
    }
    if (course.lastLeg) {
        strokeLine(course.lastLeg->from, course.lastLeg->to, course.legStroke);
    }
}

}  // namespace korvalt
