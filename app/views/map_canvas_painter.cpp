/*
 * Paints the map and its overlays in a fixed order: map image, track, course, runner ring, off-map
 * hint, speed segments and landmarks, then the placement arrow and the own position. `paintFrame`
 * is the one routine behind all entry points; it draws directly on a painter or records the
 * drawing for `MapFrameBands` to replay into an image. The overload with a cache keeps the track
 * and the speed segments as separate layers, and where it can also the picture below the placement
 * arrow. What the cache compares must therefore cover all that the drawing functions read.
 */
#include "app/views/map_canvas_painter.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "app/services/qt/qt_image_pixels.h"
#include "app/view_models/map_course_overprint.h"
#include "app/view_models/map_paint_geometry.h"
#include "app/views/map_frame_bands.h"
#include "app/views/map_layer_cache.h"
#include "app/views/map_layer_canvas.h"

namespace korvalt {

namespace {

void drawLandmarks(MapLayerCanvas& canvas, const MapCanvasPainterInput& input) {
    const double d = input.circleDiameterPx;
    const double z = canvas.zoom();
    // Worked out once, so the labels share one size whatever the `strokeScale` of their squares.
    const double labelSize = controlNumberSize(d, z);
    for (const LandmarkSquareOverlay& square : input.landmarkSquares) {
        canvas.drawSquareMarker(squareMarker(square.pixel, d, z, square.strokeScale), square.color);
        if (square.label && !square.label->empty()) {
            // Without an angle the label goes to angle 0 around the square; a missing or empty
            // label leaves just the square.
            canvas.drawText(*square.label,
                            pointAtAngle(square.pixel, d, square.labelAngleRad.value_or(0.0)),
                            MapTextAnchor::center, labelSize, kMapTextWeightBold, square.color);
        }
    }
}

void drawOwnPosition(MapLayerCanvas& canvas, const MapCanvasPainterInput& input) {
    const double z = canvas.zoom();
    // The caller must have checked `mePixel`, as `drawLast` does.
    const Pixel me = *input.mePixel;
    // Overlays are measured in map pixels, so a size given in screen pixels is divided by the
    // zoom: 24 on screen at zoom 2 is 12 here.
    const double arrow = input.arrowSizeScreenPx / z;
    if (const std::optional<double> radius = accuracyDiskRadius(input.accuracyRadiusPx)) {
        canvas.fillCircle(me, *radius, colorAtAlpha(input.meColor, 0.14));
        // The outline is at least 0.6 screen pixels wide and grows with larger arrows. At zoom 2
        // an arrow of 24 gives max(0.3, 0.24) = 0.3, one of 48 gives max(0.3, 0.48) = 0.48.
        canvas.strokeCircle(me, *radius,
                            {colorAtAlpha(0xFF000000, 0.28), std::max(0.6 / z, 0.02 * arrow)});
    }
    canvas.drawArrow(me, arrow, input.headingRad, input.meColor);
}

// The recorded track and its tick dots, under the course.
void drawTrack(MapLayerCanvas& canvas, const MapCanvasPainterInput& input) {
    const double d = input.circleDiameterPx;
    const double z = canvas.zoom();
    const CanvasTrackStrokes strokes =
        canvasTrackStrokes(input.segmentsOn, !input.trailSegments.empty(), d, z);
    // A line needs two points. `trackContent` repeats this test and has to change together with
    // it.
    if (input.showTrack && input.trackPixels.size() >= 2) {
        canvas.strokePolyline(input.trackPixels, strokes.path);
    }
    const double dotRadius = tickDotRadius(d, z);
    for (const Pixel& dot : input.tickDots) {
        canvas.fillCircle(dot, dotRadius, kTickDotArgb);
    }
}

// The speed segments, over the course and the runner ring.
void drawTrail(MapLayerCanvas& canvas, const MapCanvasPainterInput& input) {
    const CanvasTrackStrokes strokes = canvasTrackStrokes(
        input.segmentsOn, !input.trailSegments.empty(), input.circleDiameterPx, canvas.zoom());
    canvas.strokeSegments(input.trailSegments, strokes.segmentWidth, std::nullopt);
}

// A single point in the cache's item form: both ends coincide, and the colour is left at 0 because
// it isn't a property of the point.
MapLayerItem cornerItem(const Pixel& p) {
    return {p.x, p.y, p.x, p.y, 0};
}

// The two cached layers as the cache compares them.
MapLayerContent trackContent(const MapCanvasPainterInput& input, const QSize& pixels) {
    // Everything `drawTrack` depends on has to appear in this content. An input added there but
    // not here would leave an outdated picture in the cache. The dot colour is a constant and so
    // is left out.
    const double d = input.circleDiameterPx;
    const double z = input.zoom;
    const CanvasTrackStrokes strokes =
        canvasTrackStrokes(input.segmentsOn, !input.trailSegments.empty(), d, z);
    const bool line = input.showTrack && input.trackPixels.size() >= 2;
    const double dotRadius = tickDotRadius(d, z);
    MapLayerContent content;
    // The values are compared as plain numbers; a 32-bit colour fits a double exactly, so two
    // different colours can't become equal.
    content.style = {
        double(pixels.width()),     double(pixels.height()), z,        d, line ? 1.0 : 0.0,
        double(strokes.path.color), strokes.path.width,      dotRadius};
    std::vector<MapLayerItem> corners;
    // With the line switched off its points stay out, so a growing track doesn't change the
    // content while it isn't drawn.
    if (line) {
        std::transform(input.trackPixels.begin(), input.trackPixels.end(),
                       std::back_inserter(corners), cornerItem);
    }
    std::vector<MapLayerItem> dots;
    std::transform(input.tickDots.begin(), input.tickDots.end(), std::back_inserter(dots),
                   cornerItem);
    content.lists = {std::move(corners), std::move(dots)};
    content.reach = std::max(strokes.path.width, dotRadius);
    return content;
}

MapLayerContent trailContent(const MapCanvasPainterInput& input, const QSize& pixels) {
    const CanvasTrackStrokes strokes = canvasTrackStrokes(
        input.segmentsOn, !input.trailSegments.empty(), input.circleDiameterPx, input.zoom);
    MapLayerContent content;
    content.style = {double(pixels.width()), double(pixels.height()), input.zoom,
                     input.circleDiameterPx, strokes.segmentWidth};
    std::vector<MapLayerItem> pieces;
    pieces.reserve(input.trailSegments.size());
    for (const ColoredPixelSegment& s : input.trailSegments) {
        // Here the colour belongs to the item, since each piece carries its own; the shared width
        // is in the style.
        pieces.push_back({s.a.x, s.a.y, s.b.x, s.b.y, s.color});
    }
    content.lists = {std::move(pieces)};
    content.reach = strokes.segmentWidth;
    return content;
}

// The layers cached for a frame; none paints them in place.
struct CachedLayers {
    const QImage* track = nullptr;
    const QImage* trail = nullptr;
};

// Everything under the placement arrow.
void drawStill(MapLayerCanvas& canvas, const MapCanvasPainterInput& input,
               const CachedLayers& cached, MapPaintOps* recording) {
    const double d = input.circleDiameterPx;
    const double z = canvas.zoom();
    // A null pointer means the layer isn't cached and is drawn in place. Either way it takes the
    // same position in the order, so the course covers the track, and the speed segments cover the
    // course.
    if (cached.track != nullptr) {
        drawMapLayerImage(canvas.painter(), *cached.track, recording);
    } else {
        drawTrack(canvas, input);
    }
    canvas.drawCourse(canvasCourseOverprint(input.course, d, z), d);
    if (input.showRunnerRing && input.runnerPixel) {
        // Sized on screen, so the ring looks the same at every zoom.
        const double v = input.runnerRingSizeScreenPx / z / 2.0;
        // For a ring size of 20 at zoom 2, `v` is 5: the halo has radius 8 and the ring a width of
        // max(0.75, 1.75) = 1.75. The floor of 1.5 screen pixels takes over for ring sizes below
        // about 8.6.
        canvas.fillCircle(*input.runnerPixel, 1.6 * v, colorAtAlpha(kMapHintArgb, 0.25));
        canvas.strokeCircle(*input.runnerPixel, v, {kMapHintArgb, std::max(1.5 / z, 0.35 * v)});
    }
    if (input.offMapHint) {
        canvas.drawOffMapHint(*input.offMapHint, input.referenceSizeScreenPx);
    }
    if (cached.trail != nullptr) {
        drawMapLayerImage(canvas.painter(), *cached.trail, recording);
    } else {
        drawTrail(canvas, input);
    }
    drawLandmarks(canvas, input);
}

// The placement arrow, which changes colour at every blink, and the own position drawn over it.
void drawLast(MapLayerCanvas& canvas, const MapCanvasPainterInput& input) {
    if (input.placementPixel) {
        canvas.drawArrow(*input.placementPixel, input.arrowSizeScreenPx / canvas.zoom(),
                         std::nullopt, input.placementColor);
    }
    if (input.mePixel) {
        drawOwnPosition(canvas, input);
    }
}

// What `drawStill` reads, as the kept still picture is compared: the input without the map image
// and the track's lines and pieces, which lie in the cached layers (compared by their versions),
// and without what only `drawLast` reads.
struct StillPart {
    // Fields that `stillPart` doesn't copy keep their defaults and so compare equal, which lets
    // the blinking colour or a new heading change without making the still picture look outdated.
    MapCanvasPainterInput input;
    std::uint64_t trailVersion = 0;
    bool operator==(const StillPart&) const = default;
};

// A field that `drawStill` starts to read must be copied here too, or a change in it would go
// unnoticed while the kept picture is reused.
StillPart stillPart(const MapCanvasPainterInput& input, std::uint64_t trailVersion) {
    StillPart still;
    still.input.course = input.course;
    still.input.circleDiameterPx = input.circleDiameterPx;
    still.input.runnerPixel = input.runnerPixel;
    still.input.showRunnerRing = input.showRunnerRing;
    still.input.offMapHint = input.offMapHint;
    still.input.runnerRingSizeScreenPx = input.runnerRingSizeScreenPx;
    still.input.referenceSizeScreenPx = input.referenceSizeScreenPx;
    still.input.zoom = input.zoom;
    still.input.landmarkSquares = input.landmarkSquares;
    still.trailVersion = trailVersion;
    return still;
}

void paintFrame(QPainter& painter, const MapCanvasPainterInput& input, const QSizeF& size,
                MapPaintOps* recording, const CachedLayers& cached = {},
                MapFramePart part = MapFramePart::whole) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The last part is laid over a finished picture that already holds the map; drawing the map
    // again would cover the overlays.
    if (part != MapFramePart::last) {
        drawMapImage(painter, input.image, size, recording);
    }
    // At a zoom that fails this test the frame is the map image alone.
    if (zoomDrawsOverlays(input.zoom)) {
        MapLayerCanvas canvas(painter, input.zoom, recording);
        if (part != MapFramePart::last) {
            drawStill(canvas, input, cached, recording);
        }
        if (part != MapFramePart::still) {
            drawLast(canvas, input);
        }
    }
    painter.restore();
}

}  // namespace

void MapCanvasPainter::paint(QPainter& painter, const MapCanvasPainterInput& input,
                             const QSizeF& size) {
    paintFrame(painter, input, size, nullptr);
}

void MapCanvasPainter::paintInto(QImage& target, const QTransform& view,
                                 const MapCanvasPainterInput& input, const QSizeF& size) {
    // Worked out once on this thread; the bands only rasterise.
    MapFrameBands::paintRecorded(target, nullptr, view, [&](QPainter& recorder, MapPaintOps& ops) {
        paintFrame(recorder, input, size, &ops);
    });
}

void MapCanvasPainter::paintInto(QImage& target, const QImage& base, const QTransform& view,
                                 const MapCanvasPainterInput& input, const QSizeF& size) {
    MapFrameBands::paintRecorded(target, &base, view, [&](QPainter& recorder, MapPaintOps& ops) {
        paintFrame(recorder, input, size, &ops);
    });
}

void MapCanvasPainter::paintInto(QImage& target, const QImage& base, const QTransform& view,
                                 const MapCanvasPainterInput& input, const QSizeF& size,
                                 MapLayerCache& cache) {
    // Without overlays, or without a target to size them by, there is nothing to keep in layers.
    if (target.isNull() || !zoomDrawsOverlays(input.zoom)) {
        paintInto(target, base, view, input, size);
        return;
    }
    const qreal ratio = target.devicePixelRatio();
    // Layers are made in device pixels, and the left factor applies first: map pixels are scaled
    // by the zoom, then moved by the view, then multiplied by the pixel ratio. With an identity
    // view, zoom 3 and ratio 2, map point (10, 5) lands on (60, 30).
    const QTransform deviceView = view * QTransform::fromScale(ratio, ratio);
    const QTransform mapToDevice = QTransform::fromScale(input.zoom, input.zoom) * deviceView;
    CachedLayers cached;
    // Slot 0 is the track and slot 1 the speed segments; `layerOverBase(0, …)` and `version(1)`
    // below count on these numbers.
    cached.track =
        &cache.layer(0, target.size(), deviceView, mapToDevice, trackContent(input, target.size()),
                     [&](QPainter& painter, MapPaintOps* ops) {
                         MapLayerCanvas canvas(painter, input.zoom, ops);
                         drawTrack(canvas, input);
                     });
    cached.trail =
        &cache.layer(1, target.size(), deviceView, mapToDevice, trailContent(input, target.size()),
                     [&](QPainter& painter, MapPaintOps* ops) {
                         MapLayerCanvas canvas(painter, input.zoom, ops);
                         drawTrail(canvas, input);
                     });
    // Nothing is drawn between the map and the track when the map image is already in the base:
    // the frame then starts from the base with the track laid over it, kept from the last frame.
    static const QImage inBase;
    // The joined picture replaces the base for the whole frame, so it is tried only when base and
    // target agree in size and format.
    if (qtImage(input.image).isNull() && base.size() == target.size() &&
        base.format() == target.format()) {
        const QImage& under = cache.layerOverBase(0, base);
        if (!under.isNull()) {
            // An empty image but not a null pointer: `drawStill` takes the cached branch, whereas
            // null would make it paint the track a second time over `under`.
            cached.track = &inBase;
            // A blink repaints the placement arrow over the rest of the frame as the last frame
            // left it.
            cache.paintOverStillFrame(
                target, under, view, stillPart(input, cache.version(1)),
                [&](QImage& into, const QImage& over, MapFramePart part) {
                    // The cache chooses the part and the picture beneath it, so the same drawing
                    // code serves the still picture and the arrow laid over it.
                    MapFrameBands::paintRecorded(
                        into, &over, view, [&](QPainter& recorder, MapPaintOps& ops) {
                            paintFrame(recorder, input, size, &ops, cached, part);
                        });
                });
            return;
        }
    }
    // Reached when the map image still has to be drawn, the base doesn't match, or no joined
    // picture is available. The two cached layers are used all the same, each at its place in the
    // order.
    MapFrameBands::paintRecorded(target, &base, view, [&](QPainter& recorder, MapPaintOps& ops) {
        paintFrame(recorder, input, size, &ops, cached);
    });
}

}  // namespace korvalt
