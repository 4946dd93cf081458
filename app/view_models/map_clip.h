#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/view_models/map_paint_geometry.h"
#include "core/geo/pixel.h"

// Cutting lines to the part of the map that is on screen, so a long track that is mostly out of
// view is stroked only where it shows, and coordinates far beyond the map never reach the
// rasteriser. The rectangle is the visible area grown by a margin wider than the stroke, so every
// cut end, with its cap or join, lies off screen and the picture is unchanged.
namespace korvalt {

struct MapRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    bool contains(const Pixel& p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    MapRect grownBy(double margin) const {
        return {left - margin, top - margin, right + margin, bottom + margin};
    }
};

// The part of the segment inside `rect`; none when it misses it or has a coordinate that is not a
// finite number.
std::optional<MapLeg> clipSegment(const Pixel& a, const Pixel& b, const MapRect& rect);

// The polyline cut into the runs that lie in `rect`. Vertices inside keep their joins; at a vertex
// outside the run ends at the rectangle's edge and the next starts where the line comes back.
// Points with a coordinate that is not a finite number are left out.
std::vector<std::vector<Pixel>> clipPolyline(std::span<const Pixel> points, const MapRect& rect);

// The polyline with the points left out that lie within `tolerance` of the line through their
// neighbours that are kept (Douglas–Peucker); the first and the last point always stay. A dense
// GPS track drawn at a tenth of a screen pixel's tolerance looks the same with a fraction of its
// joins, which are what a stroke costs.
std::vector<Pixel> simplifyPolyline(std::span<const Pixel> points, double tolerance);

// Consecutive segments of one colour where each starts at the end of the one before, as one
// polyline. A speed-coloured track holds a segment per pair of points; its runs stroke in a
// handful of calls where the segments took thousands. Runs keep the segments' order, so a later
// run still covers an earlier one where the track crosses itself. Segments with a coordinate that
// is not a finite number are left out and break the run.
struct ColoredRun {
    std::uint32_t color = 0;
    std::vector<Pixel> points;
};
std::vector<ColoredRun> colorRuns(std::span<const ColoredPixelSegment> segments);

}  // namespace korvalt
