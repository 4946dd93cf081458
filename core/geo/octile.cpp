/*
 * Measures and lays out eight-direction movement: `octileLength` weighs the axis differences of
 * two image points, and `octileStraightPath` lists the grid cells between two cells.
 */
#include "core/geo/octile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korvalt {

double octileLength(const Pixel& a, const Pixel& b) {
    const double dx = std::fabs(a.x - b.x);
    const double dy = std::fabs(a.y - b.y);
    return std::max(dx, dy) + kOctileDiagonalExtra * std::min(dx, dy);
}

std::vector<GridPixel> octileStraightPath(const GridPixel& from, const GridPixel& target) {
    // 64-bit differences: two cells far apart on opposite sides overflow an int.
    const long long dx = static_cast<long long>(target.x) - from.x;
    const long long dy = static_cast<long long>(target.y) - from.y;
    const long long steps = std::max(std::llabs(dx), std::llabs(dy));
    if (steps > kMaxOctileStraightSteps) {
        return {from, target};
    }
    std::vector<GridPixel> path;
    path.reserve(static_cast<std::size_t>(steps) + 1);
    path.push_back(from);
    GridPixel current = from;
    while (current != target) {
        // The signs are taken afresh after each step, so an axis that has arrived gets 0 and stays
        // put. From (0, 0) to (3, 1) the cells are (0, 0), (1, 1), (2, 1), (3, 1): three steps,
        // four cells.
        const int sx = (target.x > current.x) - (target.x < current.x);
        const int sy = (target.y > current.y) - (target.y < current.y);
        current = current + GridPixel{sx, sy};
        path.push_back(current);
    }
    return path;
}

}  // namespace korvalt
