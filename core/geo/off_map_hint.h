#pragma once

#include <functional>
#include <optional>

#include "core/geo/gps_point.h"
#include "core/geo/image_viewport.h"
#include "core/geo/pixel.h"
#include "core/geo/similarity.h"

namespace korvalt {

// A hint drawn for a runner outside the visible part of the map: an arrow from `edge`, the
// border point nearest the runner, to `tip`, further into the view.
struct OffMapEdgeHint {
    Pixel edge;
    Pixel tip;
    // Metres on the ground between the runner and the place shown by `edge`.
    double distanceM = 0.0;

    bool operator==(const OffMapEdgeHint&) const = default;
};

// Where to show the runner: a marker at `pixel`, or the off-map hint. Exactly one is set.
struct GpsRunnerOverlay {
    std::optional<Pixel> pixel;
    std::optional<OffMapEdgeHint> edgeHint;
};

// Metres on the ground from the runner to a map pixel.
using DistanceAtPixel = std::function<double(const Pixel&)>;

// For a pixel outside the viewport, the nearest point of the rectangle; for one inside, the
// pixel moved onto its nearest side (ties: left, right, top, bottom).
Pixel nearestViewportEdge(const Pixel& pixel, const ImageViewport& viewport);

// None for a pixel inside the viewport. `arrowLength` is in image pixels; not above 0 counts as
// 1.
std::optional<OffMapEdgeHint> buildOffMapPixelHint(const DistanceAtPixel& distanceAt,
                                                   const Pixel& pixel,
                                                   const ImageViewport& viewport,
                                                   double arrowLength);

// A marker for a runner in view; the hint for a runner at least half a metre beyond the border;
// otherwise a marker on the border.
GpsRunnerOverlay gpsPixelRunnerOverlay(const DistanceAtPixel& distanceAt, const Pixel& pixel,
                                       const ImageViewport& viewport, double arrowLength);

// gpsPixelRunnerOverlay for a GPS position: the runner is drawn at its projection, and the
// distance to a border point is the great-circle distance between the two GPS positions.
GpsRunnerOverlay gpsRunnerOverlay(const GpsPoint& position, const SimilarityTransform& transform,
                                  const ImageViewport& viewport, double arrowLength);

}  // namespace korvalt
