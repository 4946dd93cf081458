#include "app/scenario/clear_area.h"

#include <cstddef>

namespace korvalt {

namespace {

// Convex polygons only, as the modes build them: the point lies on the inner side of (or on)
// every edge. The sign of the turn is fixed by the shared winding.
bool insideConvex(const std::vector<Pixel>& points, const Pixel& p) {
    if (points.size() < 3) {
        return false;
    }
    bool anyNegative = false;
    bool anyPositive = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Pixel& a = points[i];
        const Pixel& b = points[(i + 1) % points.size()];
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        anyNegative = anyNegative || cross < 0.0;
        anyPositive = anyPositive || cross > 0.0;
    }
    return !(anyNegative && anyPositive);
}

}  // namespace

bool ClearArea::contains(const Pixel& p) const {
    for (const auto& polygon : polygons) {
        if (insideConvex(polygon.points, p)) {
            return true;
        }
    }
    for (const auto& circle : circles) {
        const double dx = p.x - circle.center.x;
        const double dy = p.y - circle.center.y;
        if (dx * dx + dy * dy <= circle.radius * circle.radius) {
            return true;
        }
    }
    return false;
}

}  // namespace korvalt
