#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRegion>
#include <QSizeF>
#include <QTransform>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/scenario/clear_area.h"
#include "app/view_models/map_clip.h"
#include "app/view_models/map_course_overprint.h"
#include "app/view_models/map_paint_geometry.h"
#include "base/seams/image_decoder.h"
#include "core/geo/off_map_hint.h"
#include "core/geo/pixel.h"

// The drawing both map painters share: the map image, and the strokes, fills and texts of the
// overlays on a canvas scaled by the zoom, so every position is given in map-image pixels.
namespace korvalt {

inline QColor argbColor(std::uint32_t argb) {
    return QColor::fromRgba(argb);
}

inline QPointF toQt(const Pixel& p) {
    return {p.x, p.y};
}

// One drawing call of a frame, kept to be drawn later, maybe on another thread: what it draws
// with its own pen, brush and font, the painter state it was issued in, and the part of the device
// it can change. A frame painted in bands is recorded once and each band draws the calls that
// reach it.
struct MapPaintOp {
    using Draw = std::function<void(QPainter&)>;
    QRectF deviceBox;
    QTransform transform;
    QPainter::RenderHints hints;
    Draw draw;
};
using MapPaintOps = std::vector<MapPaintOp>;

// Draws the calls that reach `deviceArea` in their order, each in the state it was issued in,
// after the painter's own transform (a band's shift).
void drawMapPaintOps(QPainter& painter, const MapPaintOps& ops, const QRectF& deviceArea);
// The same for the calls that reach `deviceArea`, a region of the device.
void drawMapPaintOps(QPainter& painter, const MapPaintOps& ops, const QRegion& deviceArea);

// The map image stretched over (0, 0)–`size` with smooth filtering; nothing for an empty image,
// pixels from a decoder other than Qt's, or a size that is empty or not finite. Kept in
// `recording` instead of drawn when one is given.
void drawMapImage(QPainter& painter, const DecodedImage& image, const QSizeF& size,
                  MapPaintOps* recording = nullptr);

// The union of the shapes of `area` as one path. Every shape is wound the same way before it is
// added, so the non-zero fill rule keeps overlaps clear instead of punching holes in them.
QPainterPath clearAreaPath(const ClearArea& area);

// How a text sits on its anchor point.
enum class MapTextAnchor {
    center,        // centred on the point
    bottomCenter,  // horizontally centred, bottom edge on the point
    bottomLeft,    // left edge and bottom edge on the point
    topLeft,       // top-left corner on the point
    leftMiddle,    // left edge on the point, vertically centred
};

// While it lives, the painter is scaled by the zoom (saved before, restored after). Offers the
// overlays' primitives in map-image pixels. Shapes are cut to the whole device, never to the
// painter's clip, so a clipped paint draws the pixels inside the clip exactly as an unclipped one
// does; the clip only lets shapes wholly outside it be skipped. Texts are laid out in screen space
// at their exact size (size × zoom screen pixels, never rounded to whole image pixels) with the
// application's font, on the text background.
class MapLayerCanvas {
  public:
    // With `recording`, every call is kept there instead of drawn; `painter` then only carries
    // the state (transform, render hints) the calls are issued in.
    MapLayerCanvas(QPainter& painter, double zoom, MapPaintOps* recording = nullptr);
    ~MapLayerCanvas();
    MapLayerCanvas(const MapLayerCanvas&) = delete;
    MapLayerCanvas& operator=(const MapLayerCanvas&) = delete;

    QPainter& painter() { return painter_; }
    double zoom() const { return zoom_; }

    void strokeLine(const Pixel& a, const Pixel& b, const MapStroke& stroke,
                    Qt::PenCapStyle cap = Qt::FlatCap);
    // Round caps and joins; points that are not finite are left out.
    void strokePolyline(std::span<const Pixel> points, const MapStroke& stroke);
    // A track's coloured pieces, round-capped, in order; `alpha` replaces every colour's alpha.
    void strokeSegments(std::span<const ColoredPixelSegment> segments, double width,
                        std::optional<double> alpha);
    void fillCircle(const Pixel& center, double radius, std::uint32_t color);
    void strokeCircle(const Pixel& center, double radius, const MapStroke& stroke);
    void fillPath(const QPainterPath& path, std::uint32_t color);

    // The arrow of runners, placement and own position: filled, then outlined in black at 87 %.
    void drawArrow(const Pixel& tip, double lengthPx, std::optional<double> headingRad,
                   std::uint32_t color);
    // The outlined square of a square marker; the painters place its label themselves.
    void drawSquareMarker(const SquareMarker& marker, std::uint32_t color);
    void drawText(const std::string& text, const Pixel& anchor, MapTextAnchor how, double sizePx,
                  int weight, std::uint32_t color);
    // The line toward the runner beyond the view, the dot at the border and the distance.
    void drawOffMapHint(const OffMapEdgeHint& hint, double referenceSizeScreenPx);
    void drawCourse(const CourseOverprint& course, double diameterPx);

  private:
    bool near(const Pixel& p, double reach) const;
    // The device pixels a box of map pixels grown by `reach` covers.
    QRectF deviceBox(double left, double top, double right, double bottom, double reach) const;
    // A map-image rectangle holding every shape of the given reach that the clip may let
    // through; none without a clip or under a turn.
    std::optional<MapRect> clipInImage(double reach) const;
    // Whether a shape over `deviceRect` would be skipped for missing the clip.
    bool missesClip(const QRectF& deviceRect) const;
    // Draws now, or keeps for later when recording; nothing when `deviceRect` misses the clip.
    // `transform` replaces the painter's while `draw` runs.
    template <class Draw>
    void issue(const QRectF& deviceRect, Draw&& draw, const QTransform* transform = nullptr);
    static QPainterPath onePath(const std::vector<std::vector<Pixel>>& runs);
    void strokeClosedPolygon(std::span<const Pixel> corners, std::uint32_t fill,
                             const MapStroke& outline, Qt::PenJoinStyle join);
    void drawFinish(const OverprintEnd& finish, double r);
    void strokeInPieces(const std::vector<std::vector<Pixel>>& runs, const QPen& pen);
    void strokeAsOnePath(const std::vector<std::vector<Pixel>>& runs, const QPen& pen);

    QPainter& painter_;
    double zoom_;
    MapPaintOps* recording_;
    // The painter's transform before the zoom: texts are drawn in it.
    QTransform screen_;
    // The map-image rectangle on the device, grown so anything cut at its edge stays unseen.
    MapRect visible_;
    // Rows of the device; none when it has no size.
    int deviceRows_ = 0;
    // Map-image pixels and screen pixels to device pixels, and the part of the device the clip
    // lets through.
    QTransform toDevice_;
    QTransform screenToDevice_;
    std::optional<QRectF> shown_;
};

}  // namespace korvalt
