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

// `simplifyPolyline` of a run, remembered for the runs asked for last. A pan's frame paints the
// strips that came into view one by one, each stroking the same visible runs of a long track, and
// the next pan step asks again for every run the view's edges did not cut anew: simplifying a
// 10,000-point track was most of a pan step's work. The result is the function's own, so a
// remembered run draws exactly what a fresh one does.
std::vector<Pixel> simplifiedRun(const std::vector<Pixel>& run, double tolerance) {
    struct Remembered {
        double tolerance = 0.0;
        std::vector<Pixel> run;
        std::vector<Pixel> simplified;
    };
    // Below this a run costs less to simplify than to compare and keep.
    constexpr std::size_t kRememberFrom = 256;
    // The runs of a few tracks over a frame or two; the oldest goes first.
    constexpr std::size_t kRemembered = 8;
    if (run.size() < kRememberFrom) {
        return simplifyPolyline(run, tolerance);
    }
    // Per thread: strips may be stroked on the painting threads.
    thread_local std::vector<Remembered> remembered;
    const auto same = [&](const Remembered& r) {
        return r.tolerance == tolerance && r.run.size() == run.size() &&
               std::equal(run.begin(), run.end(), r.run.begin(),
                          [](const Pixel& a, const Pixel& b) { return a.x == b.x && a.y == b.y; });
    };
    const auto hit = std::find_if(remembered.begin(), remembered.end(), same);
    if (hit != remembered.end()) {
        // The most recent last, so the oldest stays at the front.
        std::rotate(hit, hit + 1, remembered.end());
        return remembered.back().simplified;
    }
    if (remembered.size() == kRemembered) {
        remembered.erase(remembered.begin());
    }
    remembered.push_back({tolerance, run, simplifyPolyline(run, tolerance)});
    return remembered.back().simplified;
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

// A copy of `path` that shares nothing with it. Drawing a path fills caches inside it, so threads
// drawing the same recorded path at once would write to one another's: each draws its own copy.
QPainterPath ownCopy(const QPainterPath& path) {
    QPainterPath own = path;
    if (!own.isEmpty()) {
        const QPainterPath::Element first = path.elementAt(0);
        own.setElementPositionAt(0, first.x, first.y);
    }
    return own;
}

// Texts far larger than any screen are not laid out at all.
constexpr double kMaxTextScreenPx = 4096.0;

}  // namespace

namespace {

template <class Reaches>
void drawReachingOps(QPainter& painter, const MapPaintOps& ops, const Reaches& reaches) {
    constexpr QPainter::RenderHints kKept =
        QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing;
    const QTransform shift = painter.worldTransform();
    bool first = true;
    const QTransform* current = nullptr;
    for (const MapPaintOp& op : ops) {
        if (!reaches(op.deviceBox)) {
            continue;
        }
        if (current == nullptr || *current != op.transform) {
            painter.setWorldTransform(op.transform * shift);
            current = &op.transform;
        }
        if (first || (painter.renderHints() & kKept) != (op.hints & kKept)) {
            painter.setRenderHints(kKept, false);
            painter.setRenderHints(op.hints & kKept, true);
        }
        first = false;
        op.draw(painter);
    }
}

}  // namespace

void drawMapPaintOps(QPainter& painter, const MapPaintOps& ops, const QRectF& deviceArea) {
    drawReachingOps(painter, ops,
                    [&deviceArea](const QRectF& box) { return box.intersects(deviceArea); });
}

void drawMapPaintOps(QPainter& painter, const MapPaintOps& ops, const QRegion& deviceArea) {
    const QRectF bounds = deviceArea.boundingRect();
    drawReachingOps(painter, ops, [&](const QRectF& box) {
        return box.intersects(bounds) && deviceArea.intersects(box.toAlignedRect());
    });
}

void drawMapImage(QPainter& painter, const DecodedImage& image, const QSizeF& size,
                  MapPaintOps* recording) {
    const QImage pixels = qtImage(image);
    if (pixels.isNull() || !std::isfinite(size.width()) || !std::isfinite(size.height()) ||
        size.isEmpty()) {
        return;
    }
    const QRectF area(QPointF(0, 0), size);
    if (recording != nullptr) {
        recording->push_back({painter.combinedTransform().mapRect(area).adjusted(-2, -2, 2, 2),
                              painter.worldTransform(),
                              painter.renderHints() | QPainter::SmoothPixmapTransform,
                              [area, pixels](QPainter& p) { p.drawImage(area, pixels); }});
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(area, pixels);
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

MapLayerCanvas::MapLayerCanvas(QPainter& painter, double zoom, MapPaintOps* recording)
    : painter_(painter), zoom_(zoom), recording_(recording), screen_(painter.worldTransform()) {
    constexpr double kHuge = std::numeric_limits<double>::max() / 4;
    visible_ = {-kHuge, -kHuge, kHuge, kHuge};
    // What the device shows, in device pixels. The clip is left out of the cutting on purpose:
    // a shape cut shorter lands a rounding step apart on its edges, and a frame painted in bands
    // must match the one painted whole.
    std::optional<QRectF> area;
    if (const QPaintDevice* device = painter_.device();
        device != nullptr && device->width() > 0 && device->height() > 0) {
        area = QRectF(0, 0, device->width(), device->height());
        deviceRows_ = device->height();
        shown_ = *area;
        if (painter_.hasClipping()) {
            shown_ = area->intersected(
                painter_.combinedTransform().mapRect(painter_.clipBoundingRect()));
        }
    }
    screenToDevice_ = painter_.combinedTransform();
    painter_.save();
    painter_.scale(zoom_, zoom_);
    toDevice_ = painter_.combinedTransform();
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

QRectF MapLayerCanvas::deviceBox(double left, double top, double right, double bottom,
                                 double reach) const {
    return toDevice_.mapRect(
        QRectF(QPointF(left - reach, top - reach), QPointF(right + reach, bottom + reach)));
}

bool MapLayerCanvas::missesClip(const QRectF& deviceRect) const {
    // Two device pixels of slack for anti-aliasing, as `issue` gives.
    return shown_ && !deviceRect.adjusted(-2, -2, 2, 2).intersects(*shown_);
}

template <class Draw>
void MapLayerCanvas::issue(const QRectF& deviceRect, Draw&& draw, const QTransform* transform) {
    // Two device pixels of slack for anti-aliasing.
    const QRectF reach = deviceRect.adjusted(-2, -2, 2, 2);
    if (shown_ && !reach.intersects(*shown_)) {
        return;
    }
    if (recording_ != nullptr) {
        recording_->push_back({reach, transform ? *transform : painter_.worldTransform(),
                               painter_.renderHints(), MapPaintOp::Draw(std::forward<Draw>(draw))});
        return;
    }
    if (transform == nullptr) {
        draw(painter_);
        return;
    }
    painter_.save();
    painter_.setWorldTransform(*transform);
    draw(painter_);
    painter_.restore();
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
    const QLineF line(toQt(shown->from), toQt(shown->to));
    const QRectF box =
        deviceBox(std::min(line.x1(), line.x2()), std::min(line.y1(), line.y2()),
                  std::max(line.x1(), line.x2()), std::max(line.y1(), line.y2()), stroke.width);
    // Before the pen is made: a strip that came into view with a pan misses most of a track.
    if (missesClip(box)) {
        return;
    }
    issue(box, [line, pen = strokePen(stroke, cap, Qt::RoundJoin)](QPainter& painter) {
        painter.setPen(pen);
        painter.drawLine(line);
    });
}

void MapLayerCanvas::strokePolyline(std::span<const Pixel> points, const MapStroke& stroke) {
    if (!usable(stroke.width) || points.size() < 2) {
        return;
    }
    const MapRect area = visible_.grownBy(stroke.width);
    std::vector<std::vector<Pixel>> runs = clipPolyline(points, area);
    std::size_t total = 0;
    for (std::vector<Pixel>& run : runs) {
        run = simplifiedRun(run, kSimplifyScreenPx / zoom_);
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
    // Under a clip narrower than the device (a cached layer's strip that came into view) only
    // the clip's columns are cut out as well: a tall thin strip would otherwise stroke the whole
    // track once for every band it crosses. The cut ends stay a margin outside, as the bands'.
    MapRect columns = area;
    if (shown_ && device.type() <= QTransform::TxScale && device.m11() > 0) {
        const double left = toImage.map(QPointF(shown_->left(), 0)).x() - margin;
        const double right = toImage.map(QPointF(shown_->right(), 0)).x() + margin;
        columns.left = std::max(columns.left, left);
        columns.right = std::min(columns.right, right);
    }
    // Cut to the columns once, so each band cuts only what lies in them: for a strip down the
    // whole layer every band would otherwise walk the whole track. The ends cut here lie the
    // same margin outside the clip as the bands' own, so nothing inside it changes.
    std::vector<std::vector<Pixel>> inColumns;
    const std::vector<std::vector<Pixel>>* cut = &runs;
    if (invertible && (columns.left > area.left || columns.right < area.right)) {
        for (const std::vector<Pixel>& run : runs) {
            for (std::vector<Pixel>& piece :
                 clipPolyline(run, {columns.left, area.top, columns.right, area.bottom})) {
                inColumns.push_back(std::move(piece));
            }
        }
        cut = &inColumns;
    }
    std::vector<std::vector<Pixel>> pieces;
    for (int row = firstRow; invertible && row < endRow; row += kBandRows) {
        const QRectF rows(reach.left(), row, reach.width(),
                          std::min(row + kBandRows, endRow) - row);
        if (shown_ && !rows.intersects(*shown_)) {
            continue;
        }
        const double top = toImage.map(QPointF(0, row)).y();
        const double bottom = toImage.map(QPointF(0, std::min(row + kBandRows, endRow))).y();
        const MapRect band{columns.left, top - margin, columns.right, bottom + margin};
        pieces.clear();
        for (const std::vector<Pixel>& run : *cut) {
            for (std::vector<Pixel>& piece : clipPolyline(run, band)) {
                pieces.push_back(std::move(piece));
            }
        }
        if (pieces.empty()) {
            continue;
        }
        const QRectF clip(area.left, top, area.right - area.left, bottom - top);
        issue(rows, [clip, pen, path = onePath(pieces)](QPainter& painter) {
            painter.save();
            painter.setClipRect(clip, Qt::IntersectClip);
            painter.strokePath(ownCopy(path), pen);
            painter.restore();
        });
    }
}

void MapLayerCanvas::strokeInPieces(const std::vector<std::vector<Pixel>>& runs, const QPen& pen) {
    for (const std::vector<Pixel>& run : runs) {
        for (std::size_t first = 0; first + 1 < run.size(); first += kPiecePoints - 1) {
            const std::size_t end = std::min(run.size(), first + kPiecePoints);
            double left = run[first].x;
            double top = run[first].y;
            double right = left;
            double bottom = top;
            for (std::size_t i = first + 1; i < end; ++i) {
                left = std::min(left, run[i].x);
                right = std::max(right, run[i].x);
                top = std::min(top, run[i].y);
                bottom = std::max(bottom, run[i].y);
            }
            const QRectF reach = deviceBox(left, top, right, bottom, pen.widthF());
            if (missesClip(reach)) {
                continue;
            }
            QPolygonF piece;
            piece.reserve(static_cast<qsizetype>(end - first));
            for (std::size_t i = first; i < end; ++i) {
                piece.append(toQt(run[i]));
            }
            issue(reach, [pen, piece = std::move(piece)](QPainter& painter) {
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawPolyline(piece);
            });
        }
    }
}

QPainterPath MapLayerCanvas::onePath(const std::vector<std::vector<Pixel>>& runs) {
    QPainterPath path;
    for (const std::vector<Pixel>& run : runs) {
        path.moveTo(toQt(run.front()));
        for (std::size_t i = 1; i < run.size(); ++i) {
            path.lineTo(toQt(run[i]));
        }
    }
    return path;
}

void MapLayerCanvas::strokeAsOnePath(const std::vector<std::vector<Pixel>>& runs, const QPen& pen) {
    if (runs.empty()) {
        return;
    }
    // One path for all runs: a faded track that crosses itself is blended once, as one stroke.
    QPainterPath path = onePath(runs);
    const QRectF box = path.controlPointRect();
    issue(deviceBox(box.left(), box.top(), box.right(), box.bottom(), pen.widthF()),
          [pen, path = std::move(path)](QPainter& painter) {
              painter.strokePath(ownCopy(path), pen);
          });
}

std::optional<MapRect> MapLayerCanvas::clipInImage(double reach) const {
    if (!shown_ || toDevice_.type() > QTransform::TxScale) {
        return std::nullopt;
    }
    bool invertible = false;
    const QTransform toImage = toDevice_.inverted(&invertible);
    if (!invertible) {
        return std::nullopt;
    }
    // The two pixels of slack `issue` gives, and one more for rounding.
    const QRectF seen = toImage.mapRect(shown_->adjusted(-3, -3, 3, 3));
    return MapRect{seen.left(), seen.top(), seen.right(), seen.bottom()}.grownBy(reach);
}

void MapLayerCanvas::strokeSegments(std::span<const ColoredPixelSegment> segments, double width,
                                    std::optional<double> alpha) {
    if (!usable(width)) {
        return;
    }
    const auto colorOf = [&alpha](std::uint32_t color) {
        return alpha ? colorAtAlpha(color, *alpha) : color;
    };
    const auto opaque = [&](const ColoredPixelSegment& segment) {
        return (colorOf(segment.color) >> 24) == 0xFF;
    };
    // Under a clip (a strip that came into view with a pan), see-through pieces wholly outside
    // it are passed over before any work: most of a track, piece by piece.
    const std::optional<MapRect> reach = clipInImage(width);
    // Spans of opaque and of see-through pieces in turn: a run of one colour never crosses from
    // one to the other, so the runs of each span are those of the whole list.
    for (std::size_t first = 0; first < segments.size();) {
        const bool opaqueSpan = opaque(segments[first]);
        std::size_t end = first + 1;
        while (end < segments.size() && opaque(segments[end]) == opaqueSpan) {
            ++end;
        }
        const std::span<const ColoredPixelSegment> span = segments.subspan(first, end - first);
        first = end;
        if (opaqueSpan) {
            // Opaque pieces joined end to end cover exactly what their round-capped strokes
            // would: one polyline with round joins draws them in one go.
            for (const ColoredRun& run : colorRuns(span)) {
                strokePolyline(run.points, {colorOf(run.color), width});
            }
            continue;
        }
        // A see-through colour darkens where its pieces overlap; each keeps its own stroke.
        for (const ColoredPixelSegment& piece : span) {
            if (!finite(piece.a) || !finite(piece.b)) {
                continue;
            }
            if (reach && (std::max(piece.a.x, piece.b.x) < reach->left ||
                          std::min(piece.a.x, piece.b.x) > reach->right ||
                          std::max(piece.a.y, piece.b.y) < reach->top ||
                          std::min(piece.a.y, piece.b.y) > reach->bottom)) {
                continue;
            }
            strokeLine(piece.a, piece.b, {colorOf(piece.color), width}, Qt::RoundCap);
        }
    }
}

void MapLayerCanvas::fillCircle(const Pixel& center, double radius, std::uint32_t color) {
    if (!usable(radius) || !near(center, radius)) {
        return;
    }
    issue(deviceBox(center.x, center.y, center.x, center.y, radius),
          [at = toQt(center), radius, color](QPainter& painter) {
              painter.setPen(Qt::NoPen);
              painter.setBrush(argbColor(color));
              painter.drawEllipse(at, radius, radius);
          });
}

void MapLayerCanvas::strokeCircle(const Pixel& center, double radius, const MapStroke& stroke) {
    if (!usable(radius) || !usable(stroke.width) || !near(center, radius + stroke.width)) {
        return;
    }
    issue(deviceBox(center.x, center.y, center.x, center.y, radius + stroke.width),
          [at = toQt(center), radius,
           pen = strokePen(stroke, Qt::FlatCap, Qt::RoundJoin)](QPainter& painter) {
              painter.setPen(pen);
              painter.setBrush(Qt::NoBrush);
              painter.drawEllipse(at, radius, radius);
          });
}

void MapLayerCanvas::fillPath(const QPainterPath& path, std::uint32_t color) {
    const QRectF box = path.controlPointRect();
    issue(deviceBox(box.left(), box.top(), box.right(), box.bottom(), 0.0),
          [path, color](QPainter& painter) { painter.fillPath(ownCopy(path), argbColor(color)); });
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
    const QRectF box = polygon.boundingRect();
    const bool outlined = usable(outline.width);
    issue(deviceBox(box.left(), box.top(), box.right(), box.bottom(),
                    outlined ? 2 * outline.width : 0.0),
          [polygon = std::move(polygon), fill, outlined,
           pen = strokePen(outline, Qt::FlatCap, join)](QPainter& painter) {
              painter.setPen(Qt::NoPen);
              painter.setBrush(argbColor(fill));
              painter.drawPolygon(polygon);
              if (outlined) {
                  painter.setPen(pen);
                  painter.setBrush(Qt::NoBrush);
                  painter.drawPolygon(polygon);
              }
          });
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
    const QRectF square(toQt(marker.topLeft), QSizeF(marker.side, marker.side));
    issue(deviceBox(square.left(), square.top(), square.right(), square.bottom(),
                    2 * marker.strokeWidth),
          [square, pen = strokePen({color, marker.strokeWidth}, Qt::FlatCap, Qt::MiterJoin)](
              QPainter& painter) {
              painter.setPen(pen);
              painter.setBrush(Qt::NoBrush);
              painter.drawRect(square);
          });
}

void MapLayerCanvas::drawText(const std::string& text, const Pixel& anchor, MapTextAnchor how,
                              double sizePx, int weight, std::uint32_t color) {
    const double screenPx = sizePx * zoom_;
    if (text.empty() || !usable(screenPx) || screenPx > kMaxTextScreenPx) {
        return;
    }
    const QString shown = QString::fromStdString(text);
    // Far enough off screen that not even a long line of it could show.
    const double reach = screenPx * (static_cast<double>(shown.size()) + 2.0) / zoom_;
    if (!near(anchor, reach)) {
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
    const QRectF box(topLeft, QSizeF(width, height));
    // The font is made again where it is drawn: a QFont may not be shared between threads.
    issue(
        screenToDevice_.mapRect(box),
        [box, baseline = topLeft + QPointF(0, metrics.ascent()), shown,
         pointSize = font.pointSizeF(), weight, color](QPainter& painter) {
            QFont font = QGuiApplication::font();
            font.setPointSizeF(pointSize);
            font.setWeight(static_cast<QFont::Weight>(weight));
            painter.fillRect(box, argbColor(kMapTextBackgroundArgb));
            painter.setFont(font);
            painter.setPen(argbColor(color));
            painter.drawText(baseline, shown);
        },
        &screen_);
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
