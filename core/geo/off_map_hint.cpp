/*
 * Decides how to show a runner who may be outside the visible part of the map: a marker in view, a
 * marker on the border, or an arrow with a distance. A GPS position is first projected to a pixel
 * and then takes the same path as a plain pixel. Distances come from a callback, so the pixel
 * logic needs no knowledge of the map's scale.
 */
#include "core/geo/off_map_hint.h"

#include <algorithm>
#include <cmath>

#include "core/geo/haversine.h"

namespace korvalt {

namespace {

// std::clamp requires lo <= hi; a viewport of an image scrolled wholly out of view has
// right < left, and the answer must still be defined.
double clampTo(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}

double length(const Pixel& v) {
    return std::hypot(v.x, v.y);
}

}  // namespace

Pixel nearestViewportEdge(const Pixel& pixel, const ImageViewport& viewport) {
    if (!viewport.contains(pixel)) {
        // Clamping each axis on its own gives the nearest point: in a view from (0, 0) to (100,
        // 50), the pixel (130, 90) goes to the corner (100, 50).
        return {clampTo(pixel.x, viewport.left, viewport.right),
                clampTo(pixel.y, viewport.top, viewport.bottom)};
    }
    const double toLeft = pixel.x - viewport.left;
    const double toRight = viewport.right - pixel.x;
    const double toTop = pixel.y - viewport.top;
    const double toBottom = viewport.bottom - pixel.y;
    const double nearest = std::min({toLeft, toRight, toTop, toBottom});
    if (toLeft == nearest) {
        return {viewport.left, pixel.y};
    }
    if (toRight == nearest) {
        return {viewport.right, pixel.y};
    }
    if (toTop == nearest) {
        return {pixel.x, viewport.top};
    }
    return {pixel.x, viewport.bottom};
}

std::optional<OffMapEdgeHint> buildOffMapPixelHint(const DistanceAtPixel& distanceAt,
                                                   const Pixel& pixel,
                                                   const ImageViewport& viewport,
                                                   double arrowLength) {
    if (viewport.contains(pixel)) {
        return std::nullopt;
    }
    const Pixel edge = nearestViewportEdge(pixel, viewport);
    const double distanceM = distanceAt(edge);

    // From the off-view position toward the border, so the arrow points into the view.
    Pixel direction = edge - pixel;
    // Too short a direction cannot be divided by its length. The arrow then aims at the view's
    // centre, or to the right when the edge point is itself the centre.
    if (length(direction) < 1e-6) {
        direction = viewport.center() - edge;
        if (length(direction) < 1e-6) {
            direction = {1.0, 0.0};
        }
    }
    const double arrow = arrowLength > 0.0 ? arrowLength : 1.0;
    const double n = length(direction);
    // With edge (100, 50), pixel (130, 90) and arrow length 10, the direction (-30, -40) has
    // length 50 and the tip is (94, 42).
    const Pixel tip{edge.x + direction.x / n * arrow, edge.y + direction.y / n * arrow};
    return OffMapEdgeHint{edge, tip, distanceM};
}

GpsRunnerOverlay gpsPixelRunnerOverlay(const DistanceAtPixel& distanceAt, const Pixel& pixel,
                                       const ImageViewport& viewport, double arrowLength) {
    if (viewport.contains(pixel)) {
        return {pixel, std::nullopt};
    }
    auto hint = buildOffMapPixelHint(distanceAt, pixel, viewport, arrowLength);
    // A NaN distance fails this test too and ends as a marker on the border.
    if (hint && hint->distanceM >= 0.5) {
        return {std::nullopt, std::move(hint)};
    }
    // Less than half a metre beyond the border: draw the runner on the border.
    return {nearestViewportEdge(pixel, viewport), std::nullopt};
}

GpsRunnerOverlay gpsRunnerOverlay(const GpsPoint& position, const SimilarityTransform& transform,
                                  const ImageViewport& viewport, double arrowLength) {
    const auto distanceAt = [&](const Pixel& p) {
        return haversineM(position, transform.pixelToGps(p));
    };
    return gpsPixelRunnerOverlay(distanceAt, transform.gpsToPixel(position), viewport, arrowLength);
}

}  // namespace korvalt
