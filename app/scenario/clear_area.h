#pragma once

#include <vector>

#include "core/geo/pixel.h"

namespace korvalt {

// A closed polygon in image pixels.
struct ClearPolygon {
    std::vector<Pixel> points;

    bool operator==(const ClearPolygon&) const = default;
};

struct ClearCircle {
    Pixel center;
    double radius = 0.0;

    bool operator==(const ClearCircle&) const = default;
};

// The part of the map left readable by the corridor and map-window modes, in image pixels: the
// union of its shapes. Every polygon is wound the same way (counter-clockwise on screen), so a
// painter that fills all shapes as one path with the non-zero rule gets that union; the even-odd
// rule would punch holes where shapes overlap.
struct ClearArea {
    std::vector<ClearPolygon> polygons;
    std::vector<ClearCircle> circles;

    bool empty() const { return polygons.empty() && circles.empty(); }
    // Inside or on the edge of some shape.
    bool contains(const Pixel& p) const;

    bool operator==(const ClearArea&) const = default;
};

}  // namespace korvalt
