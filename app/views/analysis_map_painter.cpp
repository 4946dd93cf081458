/*
 * Paints one frame of the zoomed map in two parts: a still part, from the map image up to the
 * support crosses and the extra line, and a last part with the north axis, home-run fog and
 * placement arrow. `paintFrame` runs both or either, straight onto a painter or into a recording
 * that `MapFrameBands` paints in bands. Overlay coordinates are image pixels, so sizes meant for
 * the screen are divided by the zoom first. The cached path keeps the track layer and the finished
 * still picture between frames, and relies on `trackContent` and `stillPart` to tell when either
 * is out of date.
 */
#include "app/views/analysis_map_painter.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/services/qt/qt_image_pixels.h"
#include "app/view_models/map_course_overprint.h"
#include "app/view_models/map_paint_geometry.h"
#include "app/views/map_frame_bands.h"
#include "app/views/map_layer_cache.h"
#include "app/views/map_layer_canvas.h"

namespace korvalt {

namespace {

// Both coordinates have to be finite: a single NaN or infinity would spoil the whole transform or
// path built from the point, not just one mark.
bool finite(const Pixel& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Within a track the line goes first, then the coloured segments, then the dots, so the dots stay
// on top; a later track covers an earlier one. Whatever this reads has to appear in `trackContent`
// too, or a change in it would leave an old cached layer on screen.
void drawTracks(MapLayerCanvas& canvas, const AnalysisMapPainterInput& input) {
    const double d = input.circleDiameterPx;
    const double z = canvas.zoom();
    const double dotRadius = tickDotRadius(d, z);
    for (const PaintedModeTrack& track : input.modeTracks) {
        const TrackStrokes strokes = analysisTrackStrokes(track, d, z);
        if (strokes.polyline) {
            // The line depends on the playhead as well as on the points, so `trackContent` makes
            // this same call and compares the resulting corners.
            const std::vector<Pixel> visible = visibleTrackPixels(track.points, track.playheadSec);
            canvas.strokePolyline(visible, *strokes.polyline);
        }
        canvas.strokeSegments(track.segments, strokes.segmentWidth, strokes.segmentAlpha);
        for (const Pixel& dot : track.tickDots) {
            canvas.fillCircle(dot, dotRadius, kTickDotArgb);
        }
    }
}

void drawHighlightedLeg(MapLayerCanvas& canvas, const AnalysisMapPainterInput& input) {
    // Dereferenced without a test: `drawStill` calls this only when the leg is set.
    const auto& [from, to] = *input.highlightedLeg;
    const double z = canvas.zoom();
    canvas.strokeLine(from, to,
                      {kHighlightedLegArgb, mapSize(3.0, z, 0.18, input.circleDiameterPx)},
                      Qt::RoundCap);
    if (input.highlightedLegLabel && !input.highlightedLegLabel->empty()) {
        // The label stands over the midpoint: a leg from (10, 20) to (30, 60) puts it at (20, 40).
        // Its size of 12 / z keeps the text equally tall on screen, for example 6 image pixels at
        // zoom 2.
        const Pixel middle{(from.x + to.x) / 2.0, (from.y + to.y) / 2.0};
        canvas.drawText(*input.highlightedLegLabel, middle, MapTextAnchor::bottomCenter, 12.0 / z,
                        kMapTextWeightBold, kHighlightedLegLabelArgb);
    }
}

// An empty path stands for an image size that can't be used: zero, negative, NaN or infinite. Both
// fog painters take it as a reason to fill nothing.
QPainterPath imageRectPath(const AnalysisMapPainterInput& input) {
    QPainterPath rect;
    const double w = input.imageWidthPx;
    const double h = input.imageHeightPx;
    if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) {
        rect.addRect(0, 0, w, h);
    }
    return rect;
}

void drawCorridorFog(MapLayerCanvas& canvas, const AnalysisMapPainterInput& input) {
    const QPainterPath rect = imageRectPath(input);
    if (rect.isEmpty()) {
        return;
    }
    const QPainterPath clear = clearAreaPath(*input.corridorClearPath);
    // With no clear area the fog covers the whole image; the path subtraction is then skipped, as
    // there is nothing to cut out.
    canvas.fillPath(clear.isEmpty() ? rect : rect.subtracted(clear), kCorridorFogArgb);
}

void drawRunners(MapLayerCanvas& canvas, const AnalysisMapPainterInput& input) {
    const double z = canvas.zoom();
    for (const PaintedModeTrack& track : input.modeTracks) {
        // A track without a runner position gets neither a mark nor a label, though its line may
        // still be drawn by `drawTracks`.
        if (!track.runnerPixel) {
            continue;
        }
        const Pixel at = *track.runnerPixel;
        if (track.runnerDisk) {
            const double radius = mapSize(3.5, z, 0.14, input.circleDiameterPx);
            canvas.fillCircle(at, radius, track.color);
            // The outline grows with the disc but keeps at least one screen pixel: at zoom 1 a
            // radius of 10 gives 1.8, while a radius of 4 gives 0.72 and is raised to 1.
            canvas.strokeCircle(at, radius, {kMapOutlineArgb, std::max(1.0 / z, 0.18 * radius)});
            if (track.headingRad && std::isfinite(*track.headingRad)) {
                // Runs from the centre to 1.8 radii, so 0.8 of a radius sticks out beyond the
                // disc. A disc without a finite heading is left plain.
                canvas.strokeLine(at, pointAtAngle(at, 1.8 * radius, *track.headingRad),
                                  {kMapOutlineArgb, std::max(1.2 / z, 0.25 * radius)},
                                  Qt::RoundCap);
            }
        } else {
            canvas.drawArrow(at, input.arrowSizeScreenPx / z, track.headingRad, track.color);
        }
        if (track.label && !track.label->empty()) {
            // Offset and text size are screen sizes: at zoom 2 the label starts 3 image pixels to
            // the right, which is 6 on screen.
            canvas.drawText(*track.label, {at.x + 6.0 / z, at.y}, MapTextAnchor::bottomLeft,
                            11.0 / z, kMapTextWeightLabel, track.color);
        }
    }
}

void drawFitLockHandles(MapLayerCanvas& canvas, const AnalysisMapPainterInput& input) {
    const double z = canvas.zoom();
    const double radius = mapSize(4.0, z, 0.12, input.circleDiameterPx);
    for (const FitLockHandle& handle : input.fitLockHandles) {
        canvas.fillCircle(handle.pixel, radius,
                          handle.locked ? kFitLockLockedArgb : kFitLockFreeArgb);
        canvas.strokeCircle(handle.pixel, radius, {0xFFFFFFFF, std::max(1.0 / z, 0.2 * radius)});
    }
}

// Takes the list as a parameter because landmark and marking squares are drawn alike, one list
// after the other. The marker works out its own label corner, so text and frame stay together at
// any zoom.
void drawSquares(MapLayerCanvas& canvas, const AnalysisMapPainterInput& input,
                 const std::vector<LandmarkSquareOverlay>& squares) {
    const double z = canvas.zoom();
    for (const LandmarkSquareOverlay& square : squares) {
        const SquareMarker marker =
            squareMarker(square.pixel, input.circleDiameterPx, z, square.strokeScale);
        canvas.drawSquareMarker(marker, square.color);
        if (square.label && !square.label->empty()) {
            canvas.drawText(*square.label, marker.labelBottomLeft, MapTextAnchor::bottomLeft,
                            11.0 / z, kMapTextWeightLabel, square.color);
        }
    }
}

void drawSupportCrosses(MapLayerCanvas& canvas, const AnalysisMapPainterInput& input) {
    const double z = canvas.zoom();
    // One screen pixel when zoomed out, one image pixel when zoomed in: zoom 0.5 gives 2 image
    // pixels, or 1 on screen, and zoom 4 gives 1 image pixel, or 4 on screen.
    const double width = std::max(1.0 / z, 1.0);
    const double arm = kSupportCrossHalfArmPx;
    for (const SupportFeatureCrossOverlay& cross : input.supportCrosses) {
        const Pixel p = cross.point;
        const std::uint32_t color = colorAtAlpha(kMapHintArgb, cross.isCurrentTarget ? 0.85 : 0.55);
        // Hair-thin crosses a few pixels wide: smoothing would only blur them.
        canvas.painter().setRenderHint(QPainter::Antialiasing, false);
        canvas.strokeLine({p.x - arm, p.y}, {p.x + arm, p.y}, {color, width});
        canvas.strokeLine({p.x, p.y - arm}, {p.x, p.y + arm}, {color, width});
        // Switched back on before the label and the next marks: the painter is shared, and the
        // rest of the frame counts on the smoothing `paintFrame` set at its start.
        canvas.painter().setRenderHint(QPainter::Antialiasing, true);
        if (cross.isomCode && !cross.isomCode->empty()) {
            canvas.drawText(*cross.isomCode, {p.x + 2.5, p.y}, MapTextAnchor::leftMiddle,
                            supportCrossLabelSize(z), kMapTextWeightLabel, color);
        }
    }
}

// Stays upright over the full image height whatever the rotation, since the turn in `paintFrame`
// is undone before overlays are drawn: the image swings under this line around the pivot. The
// caller has checked that the pivot is set.
void drawNorthAxis(MapLayerCanvas& canvas, const AnalysisMapPainterInput& input) {
    const double z = canvas.zoom();
    const Pixel pivot = *input.rotationPivot;
    canvas.strokeLine({pivot.x, 0.0}, {pivot.x, input.imageHeightPx},
                      {input.placementColor, std::max(1.0 / z, 1.2)});
    canvas.fillCircle(pivot, std::max(2.5 / z, 2.5), input.placementColor);
}

void drawHomeRun(MapLayerCanvas& canvas, const AnalysisMapPainterInput& input) {
    const HomeRunFog& fog = *input.homeRunFog;
    const QPainterPath rect = imageRectPath(input);
    if (!rect.isEmpty()) {
        // The half-disc ahead of the runner: from `me` round the arc from direction − π/2 over π,
        // clockwise on screen (Qt counts degrees the other way), and back to `me`.
        QPainterPath open;
        // If position, direction or radius can't be used, the path stays empty and the fog below
        // covers the whole image.
        if (finite(fog.me) && std::isfinite(fog.directionRad) && std::isfinite(fog.radiusPx) &&
            fog.radiusPx > 0) {
            const double r = fog.radiusPx;
            open.moveTo(toQt(fog.me));
            // With a direction of 0, to the right, the arc starts at 90 degrees, the top in Qt's
            // count, and sweeps −180 through the right side to the bottom, which leaves the right
            // half open.
            open.arcTo(QRectF(fog.me.x - r, fog.me.y - r, 2 * r, 2 * r),
                       -(fog.directionRad - std::numbers::pi / 2.0) * 180.0 / std::numbers::pi,
                       -180.0);
            open.closeSubpath();
        }
        canvas.fillPath(open.isEmpty() ? rect : rect.subtracted(open), kHomeRunFogArgb);
    }
    // Outside the image-size test and after the fill, so the runner's dot is drawn even without
    // fog and is never dimmed by it.
    canvas.fillCircle(fog.me, std::max(3.0 / canvas.zoom(), 3.0), kMapHintArgb);
}

// The tracks as the cache compares them: their strokes in the style, their corners, pieces and
// dots in the lists.
MapLayerContent trackContent(const AnalysisMapPainterInput& input, const QSize& pixels) {
    const double d = input.circleDiameterPx;
    const double z = input.zoom;
    const double dotRadius = tickDotRadius(d, z);
    MapLayerContent content;
    // The target size is part of the style because the layer is a picture of that size; the zoom
    // and diameter decide the stroke widths.
    content.style = {double(pixels.width()), double(pixels.height()), z, d, dotRadius};
    double reach = dotRadius;
    for (const PaintedModeTrack& track : input.modeTracks) {
        const TrackStrokes strokes = analysisTrackStrokes(track, d, z);
        std::vector<MapLayerItem> corners;
        if (strokes.polyline) {
            // A leading 1 or 0 says whether a line follows, so a track with a line can't be
            // mistaken for one without when the numbers are compared in a row.
            content.style.insert(content.style.end(),
                                 {1.0, double(strokes.polyline->color), strokes.polyline->width});
            reach = std::max(reach, strokes.polyline->width);
            for (const Pixel& p : visibleTrackPixels(track.points, track.playheadSec)) {
                // A point is stored as an item whose two ends coincide. Its colour is 0 because
                // the line's colour is already in the style.
                corners.push_back({p.x, p.y, p.x, p.y, 0});
            }
        } else {
            content.style.push_back(0.0);
        }
        // A missing alpha becomes −1, which lies outside the range of a real alpha and so stays
        // distinct from 0.
        content.style.insert(content.style.end(),
                             {strokes.segmentWidth, strokes.segmentAlpha.value_or(-1.0)});
        reach = std::max(reach, strokes.segmentWidth);
        std::vector<MapLayerItem> pieces;
        pieces.reserve(track.segments.size());
        for (const ColoredPixelSegment& s : track.segments) {
            // The colour goes with the piece, not into the style, as it may change from one piece
            // to the next.
            pieces.push_back({s.a.x, s.a.y, s.b.x, s.b.y, s.color});
        }
        std::vector<MapLayerItem> dots;
        dots.reserve(track.tickDots.size());
        for (const Pixel& p : track.tickDots) {
            dots.push_back({p.x, p.y, p.x, p.y, 0});
        }
        // Each track adds three lists in this order, even when they are empty, so the position
        // tells what a list holds: the dots of the second track are at index 5.
        content.lists.push_back(std::move(corners));
        content.lists.push_back(std::move(pieces));
        content.lists.push_back(std::move(dots));
    }
    // Whole widths where half would reach: slack costs a few pixels, too little a stale edge.
    content.reach = reach;
    return content;
}

// Everything under the blinking marks.
void drawStill(MapLayerCanvas& canvas, const AnalysisMapPainterInput& input,
               const QImage* tracksLayer, MapPaintOps* recording) {
    const double z = canvas.zoom();
    // The pointer decides, not the picture: even an empty image behind it keeps the tracks from
    // being stroked, which is how the caller says they are already in the base.
    if (tracksLayer != nullptr) {
        drawMapLayerImage(canvas.painter(), *tracksLayer, recording);
    } else {
        drawTracks(canvas, input);
    }
    if (input.highlightedLeg) {
        drawHighlightedLeg(canvas, input);
    }
    // The order matters: the fog dims the tracks and the leg drawn before it, while the course,
    // runners and marks that follow stay at full strength.
    if (input.corridorClearPath) {
        drawCorridorFog(canvas, input);
    }
    canvas.drawCourse(analysisCourseOverprint(input.course, input.circleDiameterPx, z,
                                              {input.selectedControlIndex, input.selectedNeedsTime},
                                              input.startGpsBound, input.finishGpsBound),
                      input.circleDiameterPx);
    drawRunners(canvas, input);
    drawFitLockHandles(canvas, input);
    if (input.offMapHint) {
        canvas.drawOffMapHint(*input.offMapHint, input.referenceSizeScreenPx);
    }
    drawSquares(canvas, input, input.landmarkSquares);
    drawSquares(canvas, input, input.markingSquares);
    drawSupportCrosses(canvas, input);
    if (input.extraPolyline && input.extraPolyline->size() >= 2) {
        canvas.strokePolyline(*input.extraPolyline, {kExtraPolylineArgb, 3.0 / z});
    }
}

// The north axis and the placement arrow in the placement colour, with the home-run fog between
// them.
void drawLast(MapLayerCanvas& canvas, const AnalysisMapPainterInput& input) {
    if (input.showNorthAxis && input.rotationPivot) {
        drawNorthAxis(canvas, input);
    }
    // Fog after the axis dims it; the arrow comes last and stays clear.
    if (input.homeRunFog) {
        drawHomeRun(canvas, input);
    }
    if (input.placementPixel) {
        canvas.drawArrow(*input.placementPixel, input.arrowSizeScreenPx / canvas.zoom(),
                         std::nullopt, input.placementColor);
    }
}

// What `drawStill` reads, as the kept still picture is compared: the input without the map image
// and the tracks' lines, which lie in the picture under it, and without what only `drawLast`
// reads.
AnalysisMapPainterInput stillPart(const AnalysisMapPainterInput& input) {
    // A field that `drawStill` starts to read has to be copied here as well, otherwise a change in
    // it would not count as a change of the still picture. The fields left at their defaults, such
    // as the placement pixel and the home-run fog, can change without costing a full repaint.
    AnalysisMapPainterInput still;
    still.course = input.course;
    still.circleDiameterPx = input.circleDiameterPx;
    still.arrowSizeScreenPx = input.arrowSizeScreenPx;
    still.zoom = input.zoom;
    still.modeTracks.reserve(input.modeTracks.size());
    for (const PaintedModeTrack& track : input.modeTracks) {
        // One entry is kept per track, in the same order, because later runners are drawn over
        // earlier ones.
        PaintedModeTrack runner;
        runner.color = track.color;
        runner.runnerPixel = track.runnerPixel;
        runner.headingRad = track.headingRad;
        runner.label = track.label;
        runner.runnerDisk = track.runnerDisk;
        still.modeTracks.push_back(std::move(runner));
    }
    still.selectedControlIndex = input.selectedControlIndex;
    still.selectedNeedsTime = input.selectedNeedsTime;
    still.startGpsBound = input.startGpsBound;
    still.finishGpsBound = input.finishGpsBound;
    still.offMapHint = input.offMapHint;
    still.referenceSizeScreenPx = input.referenceSizeScreenPx;
    still.landmarkSquares = input.landmarkSquares;
    still.supportCrosses = input.supportCrosses;
    still.imageWidthPx = input.imageWidthPx;
    still.imageHeightPx = input.imageHeightPx;
    still.corridorClearPath = input.corridorClearPath;
    still.extraPolyline = input.extraPolyline;
    still.markingSquares = input.markingSquares;
    still.highlightedLeg = input.highlightedLeg;
    still.highlightedLegLabel = input.highlightedLegLabel;
    still.fitLockHandles = input.fitLockHandles;
    return still;
}

// The common body of the public painting functions. A null `recording` draws directly, a non-null
// `tracksLayer` replaces the track strokes, and `part` picks what is drawn: `still` leaves out
// `drawLast`, `last` leaves out the map image and `drawStill`. The outer save and restore hand the
// painter back as it came.
void paintFrame(QPainter& painter, const AnalysisMapPainterInput& input, const QSizeF& size,
                MapPaintOps* recording, const QImage* tracksLayer = nullptr,
                MapFramePart part = MapFramePart::whole) {
    const double z = input.zoom;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    if (part != MapFramePart::last) {
        // Only the image turns: the overlays come already in the turned frame.
        painter.save();
        const double turn = input.rotationDeg;
        if (input.rotationPivot && finite(*input.rotationPivot) && std::isfinite(turn) &&
            std::abs(turn) > 1e-12 && zoomDrawsOverlays(z)) {
            // The painter works in zoomed pixels here, so a pivot at (100, 50) in the image is
            // (200, 100) at zoom 2.
            const QPointF pivot(input.rotationPivot->x * z, input.rotationPivot->y * z);
            // Qt applies the call made last first: a point is moved so that the pivot is at the
            // origin, turned, then moved back.
            painter.translate(pivot);
            painter.rotate(turn);
            painter.translate(-pivot);
        }
        drawMapImage(painter, input.image, size, recording);
        painter.restore();
    }

    if (zoomDrawsOverlays(z)) {
        MapLayerCanvas canvas(painter, z, recording);
        if (part != MapFramePart::last) {
            drawStill(canvas, input, tracksLayer, recording);
        }
        if (part != MapFramePart::still) {
            drawLast(canvas, input);
        }
    }
    painter.restore();
}

}  // namespace

void AnalysisMapPainter::paint(QPainter& painter, const AnalysisMapPainterInput& input,
                               const QSizeF& size) {
    paintFrame(painter, input, size, nullptr);
}

void AnalysisMapPainter::paintInto(QImage& target, const QTransform& view,
                                   const AnalysisMapPainterInput& input, const QSizeF& size) {
    // Worked out once on this thread; the bands only rasterise.
    MapFrameBands::paintRecorded(target, nullptr, view, [&](QPainter& recorder, MapPaintOps& ops) {
        paintFrame(recorder, input, size, &ops);
    });
}

void AnalysisMapPainter::paintInto(QImage& target, const QImage& base, const QTransform& view,
                                   const AnalysisMapPainterInput& input, const QSizeF& size) {
    MapFrameBands::paintRecorded(target, &base, view, [&](QPainter& recorder, MapPaintOps& ops) {
        paintFrame(recorder, input, size, &ops);
    });
}

void AnalysisMapPainter::paintInto(QImage& target, const QImage& base, const QTransform& view,
                                   const AnalysisMapPainterInput& input, const QSizeF& size,
                                   MapLayerCache& cache) {
    // At a zoom without overlays there are no tracks to keep, so the frame goes through the
    // overload without a cache.
    if (target.isNull() || !zoomDrawsOverlays(input.zoom)) {
        paintInto(target, base, view, input, size);
        return;
    }
    const qreal ratio = target.devicePixelRatio();
    // Pan first, then the pixel ratio: a pan of 10 logical pixels at ratio 2 moves the picture by
    // 20 device pixels.
    const QTransform deviceView = view * QTransform::fromScale(ratio, ratio);
    // The layer's own transform puts the zoom before that: at zoom 3, pan 10 and ratio 2, image x
    // = 5 becomes 15, then 25, then device pixel 50.
    const QImage& tracks = cache.layer(
        0, target.size(), deviceView, QTransform::fromScale(input.zoom, input.zoom) * deviceView,
        trackContent(input, target.size()), [&](QPainter& painter, MapPaintOps* ops) {
            MapLayerCanvas canvas(painter, input.zoom, ops);
            drawTracks(canvas, input);
        });
    // Nothing is drawn between the map and the tracks when the map image is already in the base:
    // the frame then starts from the base with the tracks laid over it, kept from the last frame.
    if (qtImage(input.image).isNull() && base.size() == target.size() &&
        base.format() == target.format()) {
        // Takes the layer just brought up to date, so it has to come after `cache.layer`. A null
        // result falls through to the general path at the end.
        const QImage& under = cache.layerOverBase(0, base);
        if (!under.isNull()) {
            // Just its address counts: as a non-null track layer it stops `drawStill` from
            // stroking the tracks again over a base that has them.
            static const QImage inBase;
            // A blink repaints the few marks in the placement colour over the rest of the frame
            // as the last frame left it: a course of a thousand controls and as many squares
            // costs its full paint only when it changes.
            cache.paintOverStillFrame(
                target, under, view, stillPart(input),
                [&](QImage& into, const QImage& over, MapFramePart part) {
                    MapFrameBands::paintRecorded(
                        into, &over, view, [&](QPainter& recorder, MapPaintOps& ops) {
                            paintFrame(recorder, input, size, &ops, &inBase, part);
                        });
                });
            return;
        }
    }
    MapFrameBands::paintRecorded(target, &base, view, [&](QPainter& recorder, MapPaintOps& ops) {
        // The general path: the base, then the map image if the input has one, then the kept track
        // layer and the other overlays. A map image has to come this way, as it would cover tracks
        // already laid into the base.
        paintFrame(recorder, input, size, &ops, &tracks);
    });
}

}  // namespace korvalt
