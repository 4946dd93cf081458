/*
 * Converts between stage and image pixels, changes the zoom, pan and tip of a map view, and finds
 * the course mark under a point. Conversions in both directions share one layout: the image is
 * fitted to the stage, scaled by the zoom, centred and then shifted by the pan. Hit tests run in
 * image pixels, with a radius derived from the size of the course circle on the stage. Nothing is
 * kept here between calls; the state lives in the view passed in.
 */
#include "app/field/map_view.h"

#include <algorithm>
#include <cmath>

namespace korvalt {

namespace {

ImageSize imageSizeOf(const FieldSession::MapView& map) {
    return {static_cast<double>(map.imageWidthPx), static_cast<double>(map.imageHeightPx)};
}

bool hasPositiveSize(const FieldSession::MapView& map) {
    return map.imageWidthPx > 0 && map.imageHeightPx > 0;
}

}  // namespace

double StageOffset::length() const {
    return std::hypot(dx, dy);
}

bool mapHasImage(const FieldSession::MapView& map) {
    return map.image.has_value() && hasPositiveSize(map);
}

MapLayout layout(const FieldSession::MapView& map, ViewSize stage) {
    const double w = map.imageWidthPx;
    const double h = map.imageHeightPx;
    MapLayout out;
    out.zoom = map.zoom;
    // A 2000x1000 image on an 800x600 stage fits at min(0.4, 0.6) = 0.4. Without a positive image
    // size the fit is 0, which makes scale() 0, and the conversions to image pixels test for that
    // before dividing.
    out.fit = (w > 0 && h > 0) ? std::min(stage.width / w, stage.height / h) : 0.0;
    out.drawnWidth = w * out.fit * map.zoom;
    out.drawnHeight = h * out.fit * map.zoom;
    // For that image at zoom 2 and no pan, 1600x800 is drawn, so left is -400 and top is -100: the
    // overhang is shared equally by both sides.
    out.left = (stage.width - out.drawnWidth) / 2.0 + map.pan.dx;
    out.top = (stage.height - out.drawnHeight) / 2.0 + map.pan.dy;
    return out;
}

std::optional<Pixel> stageToImage(const FieldSession::MapView& map, StageOffset at,
                                  ViewSize stage) {
    if (!mapHasImage(map)) {
        return std::nullopt;
    }
    const MapLayout l = layout(map, stage);
    const double s = l.scale();
    // Written as a negation so that a NaN scale is refused along with zero and negative ones.
    if (!(s > 0)) {
        return std::nullopt;
    }
    const Pixel p{(at.dx - l.left) / s, (at.dy - l.top) / s};
    if (p.x < 0 || p.y < 0 || p.x > map.imageWidthPx || p.y > map.imageHeightPx) {
        return std::nullopt;
    }
    return p;
}

Pixel stageToImageClamped(const FieldSession::MapView& map, StageOffset at, ViewSize stage) {
    const MapLayout l = layout(map, stage);
    const double s = l.scale();
    // A scale that cannot be divided by gives a default pixel, which looks like any other result,
    // so callers have to check for an image first.
    if (!(s > 0)) {
        return {};
    }
    return {std::clamp((at.dx - l.left) / s, 0.0, static_cast<double>(map.imageWidthPx)),
            std::clamp((at.dy - l.top) / s, 0.0, static_cast<double>(map.imageHeightPx))};
}

StageOffset imageToStage(const FieldSession::MapView& map, const Pixel& pixel, ViewSize stage) {
    const MapLayout l = layout(map, stage);
    return {l.left + pixel.x * l.scale(), l.top + pixel.y * l.scale()};
}

PanOffset clampedPan(const FieldSession::MapView& map, PanOffset pan, ViewSize stage,
                     std::optional<double> zoom) {
    if (!mapHasImage(map)) {
        return {};
    }
    // The zoom can be passed separately so that a pan can be clamped for a zoom not yet stored in
    // the map.
    return clampMapPan(pan, stage, imageSizeOf(map), zoom.value_or(map.zoom));
}

void applyZoom(FieldSession::MapView& map, ViewSize stage, double zoom,
               std::optional<StageOffset> anchor) {
    const double w = map.imageWidthPx;
    const double h = map.imageHeightPx;
    if (w <= 0 || h <= 0 || stage.width <= 0 || stage.height <= 0) {
        return;
    }
    const StageOffset a = anchor.value_or(StageOffset{stage.width / 2.0, stage.height / 2.0});
    const double f = std::min(stage.width / w, stage.height / h);
    const double z0 = map.zoom;
    // The image point under the anchor at the old zoom, the inverse of layout(). With the
    // 2000x1000 image on 800x600, zoom 1, no pan and the anchor at (600, 300), it is (1500, 500).
    const double qx = (a.dx - (stage.width - w * f * z0) / 2.0 - map.pan.dx) / (f * z0);
    const double qy = (a.dy - (stage.height - h * f * z0) / 2.0 - map.pan.dy) / (f * z0);
    // The pan that puts this point back under the anchor. Going to zoom 1.25 in the same example,
    // dx = 600 + 100 - 750 = -50 and dy = 300 - 50 - 250 = 0.
    const PanOffset wanted{a.dx - (stage.width - w * f * zoom) / 2.0 - qx * f * zoom,
                           a.dy - (stage.height - h * f * zoom) / 2.0 - qy * f * zoom};
    // Clamped with the new zoom, since map.zoom still holds the old one at this point.
    map.pan = clampedPan(map, wanted, stage, zoom);
    map.zoom = zoom;
}

bool nudgeZoomKeyboard(FieldSession::MapView& map, bool zoomIn, std::optional<StageOffset> anchor) {
    if (!mapHasImage(map) || !map.stageSize || map.stageSize->width <= 0 ||
        map.stageSize->height <= 0) {
        return false;
    }
    const double z =
        std::clamp(map.zoom * (zoomIn ? kZoomInStep : kZoomOutStep), kMinZoom, kMaxZoom);
    // At the upper bound 16 * 1.25 is clamped back to 16, so the difference is 0 and the caller
    // learns that nothing changed.
    if (std::abs(z - map.zoom) < kZoomEpsilon) {
        return false;
    }
    applyZoom(map, *map.stageSize, z, anchor);
    return true;
}

double courseCircleStageDiameter(double zoom) {
    // Zoom 1 gives about 25.2 stage pixels; from zoom 1.75 on the diameter stays at about 44.1.
    return std::min(4.0 * zoom, 7.0) / 25.4 * 160.0;
}

double courseCircleImageDiameter(const FieldSession::MapView& map) {
    const double w = map.imageWidthPx;
    const double h = map.imageHeightPx;
    const auto& stage = map.stageSize;
    if (!stage || stage->width <= 0 || stage->height <= 0 || w <= 0 || h <= 0) {
        // The fallback radius is 1% of the shorter side but at least 12: a 3000x2000 image gives
        // radius 20, so diameter 40.
        return 2.0 * std::max(12.0, 0.01 * std::min(w, h));
    }
    const double scale = std::min(stage->width / w, stage->height / h) * map.zoom;
    if (scale < 1e-12) {
        return 24.0;
    }
    // At fit 0.4 and zoom 1 this is 25.2 / 0.4 = 63 image pixels; at zoom 4 it is 44.1 / 1.6,
    // about 27.6. Zooming in beyond 1.75 therefore narrows the hit area on the image.
    return courseCircleStageDiameter(map.zoom) / scale;
}

double markerRadiusImagePx(const FieldSession::MapView& map) {
    return courseCircleImageDiameter(map) / 2.0;
}

bool tipInMarkerBounds(const Pixel& pixel, const Pixel& mark, double radius) {
    const double dx = pixel.x - mark.x;
    const double dy = pixel.y - mark.y;
    // Compares squares, which needs no root; a point exactly on the rim counts as a hit.
    return dx * dx + dy * dy <= radius * radius;
}

std::optional<Pixel> hitCourseMarkPixel(const AnalysisCourse& analysis, const CourseState& course,
                                        const Pixel& pixel, double radius) {
    std::optional<Pixel> best;
    // Has no meaning until best is set, which is why the comparison below tests best first.
    double bestD2 = 0.0;
    const auto consider = [&](const std::optional<Pixel>& candidate) {
        if (!candidate || !tipInMarkerBounds(pixel, *candidate, radius)) {
            return;
        }
        const double dx = pixel.x - candidate->x;
        const double dy = pixel.y - candidate->y;
        const double d2 = dx * dx + dy * dy;
        // Strictly nearer only, so the earlier candidate keeps a tie.
        if (!best || d2 < bestD2) {
            best = candidate;
            bestD2 = d2;
        }
    };
    consider(analysis.start);
    for (const auto& control : analysis.controls) {
        consider(control.pixel);
    }
    consider(course.start ? course.start->pixel : std::nullopt);
    consider(course.finish ? course.finish->pixel : std::nullopt);
    for (const auto& control : course.controls) {
        consider(control.pixel);
    }
    return best;
}

void movePlacementByStageDelta(FieldSession::MapView& map, StageOffset delta, ViewSize stage) {
    if (!map.tip || !mapHasImage(map)) {
        return;
    }
    // The detour through stage pixels makes the tip follow the pointer at any zoom: at scale 0.5,
    // a movement of 10 stage pixels is 20 image pixels. Movement past the image edge is lost, so
    // the tip leaves the edge as soon as the pointer turns back.
    map.tip = stageToImageClamped(map, imageToStage(map, *map.tip, stage) + delta, stage);
}

}  // namespace korvalt
