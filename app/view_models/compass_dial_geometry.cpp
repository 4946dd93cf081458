#include "app/view_models/compass_dial_geometry.h"

#include <cmath>
#include <numbers>

namespace korvalt {

namespace {

// Turns the offset (dx, dy) from the centre clockwise on screen (y grows downwards).
DialPoint turned(DialPoint centre, double dx, double dy, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double cs = std::cos(a);
    const double sn = std::sin(a);
    return {centre.x + dx * cs - dy * sn, centre.y + dx * sn + dy * cs};
}

double finiteOr(std::optional<double> degrees, double fallback) {
    return degrees && std::isfinite(*degrees) ? *degrees : fallback;
}

}  // namespace

CompassDialGeometry compassDialGeometry(double size, std::optional<double> headingDeg,
                                        std::optional<double> mapNorthDeg) {
    CompassDialGeometry g;
    g.size = size;
    g.centre = {size / 2, size / 2};
    g.needleLength = size / 2 - 0.5;
    g.needleHalfWidth = 0.22 * g.needleLength;
    g.dotRadius = 0.035 * size;
    const double r = g.needleLength;
    const double b = g.needleHalfWidth;
    // A heading that is not a number draws like no heading rather than a needle nowhere.
    const double heading = finiteOr(headingDeg, 0);
    g.north = {turned(g.centre, 0, -r, heading), turned(g.centre, -b, 0, heading),
               turned(g.centre, b, 0, heading)};
    g.south = {turned(g.centre, 0, r, heading), turned(g.centre, -b, 0, heading),
               turned(g.centre, b, 0, heading)};
    g.arrowLength = size / 2 - 3.5;
    if (mapNorthDeg && std::isfinite(*mapNorthDeg)) {
        const double l = g.arrowLength;
        const double turn = *mapNorthDeg;
        g.mapNorthArrow = std::array<DialPoint, 4>{
            turned(g.centre, 0, -l, turn), turned(g.centre, -0.12 * l, -0.15 * l, turn), g.centre,
            turned(g.centre, 0.12 * l, -0.15 * l, turn)};
    }
    return g;
}

}  // namespace korvalt
