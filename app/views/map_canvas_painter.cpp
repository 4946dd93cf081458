#include "app/views/map_canvas_painter.h"

#include <algorithm>

#include "app/view_models/map_course_overprint.h"
#include "app/view_models/map_paint_geometry.h"
#include "app/views/map_frame_bands.h"
#include "app/views/map_layer_canvas.h"

namespace korvalt {

namespace {

void drawLandmarks(MapLayerCanvas& canvas, const MapCanvasPainterInput& input) {
    const double d = input.circleDiameterPx;
    const double z = canvas.zoom();
    const double labelSize = controlNumberSize(d, z);
    for (const LandmarkSquareOverlay& square : input.landmarkSquares) {
        canvas.drawSquareMarker(squareMarker(square.pixel, d, z, square.strokeScale), square.color);
        if (square.label && !square.label->empty()) {
            canvas.drawText(*square.label,
                            pointAtAngle(square.pixel, d, square.labelAngleRad.value_or(0.0)),
                            MapTextAnchor::center, labelSize, kMapTextWeightBold, square.color);
        }
    }
}

void drawOwnPosition(MapLayerCanvas& canvas, const MapCanvasPainterInput& input) {
    const double z = canvas.zoom();
    const Pixel me = *input.mePixel;
    const double arrow = input.arrowSizeScreenPx / z;
    if (const std::optional<double> radius = accuracyDiskRadius(input.accuracyRadiusPx)) {
        canvas.fillCircle(me, *radius, colorAtAlpha(input.meColor, 0.14));
        canvas.strokeCircle(me, *radius,
                            {colorAtAlpha(0xFF000000, 0.28), std::max(0.6 / z, 0.02 * arrow)});
    }
    canvas.drawArrow(me, arrow, input.headingRad, input.meColor);
}

void drawLayers(MapLayerCanvas& canvas, const MapCanvasPainterInput& input) {
    const double d = input.circleDiameterPx;
    const double z = canvas.zoom();
    const CanvasTrackStrokes strokes =
        canvasTrackStrokes(input.segmentsOn, !input.trailSegments.empty(), d, z);
    if (input.showTrack && input.trackPixels.size() >= 2) {
        canvas.strokePolyline(input.trackPixels, strokes.path);
    }
    const double dotRadius = tickDotRadius(d, z);
    for (const Pixel& dot : input.tickDots) {
        canvas.fillCircle(dot, dotRadius, kTickDotArgb);
    }
    canvas.drawCourse(canvasCourseOverprint(input.course, d, z), d);
    if (input.showRunnerRing && input.runnerPixel) {
        // Sized on screen, so the ring looks the same at every zoom.
        const double v = input.runnerRingSizeScreenPx / z / 2.0;
        canvas.fillCircle(*input.runnerPixel, 1.6 * v, colorAtAlpha(kMapHintArgb, 0.25));
        canvas.strokeCircle(*input.runnerPixel, v, {kMapHintArgb, std::max(1.5 / z, 0.35 * v)});
    }
    if (input.offMapHint) {
        canvas.drawOffMapHint(*input.offMapHint, input.referenceSizeScreenPx);
    }
    canvas.strokeSegments(input.trailSegments, strokes.segmentWidth, std::nullopt);
    drawLandmarks(canvas, input);
    if (input.placementPixel) {
        canvas.drawArrow(*input.placementPixel, input.arrowSizeScreenPx / z, std::nullopt,
                         input.placementColor);
    }
    if (input.mePixel) {
        drawOwnPosition(canvas, input);
    }
}

void paintFrame(QPainter& painter, const MapCanvasPainterInput& input, const QSizeF& size,
                MapPaintOps* recording) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawMapImage(painter, input.image, size, recording);
    if (zoomDrawsOverlays(input.zoom)) {
        MapLayerCanvas canvas(painter, input.zoom, recording);
        drawLayers(canvas, input);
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

}  // namespace korvalt
