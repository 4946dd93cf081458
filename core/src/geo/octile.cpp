#include "geo/octile.h"

#include <algorithm>
#include <cmath>

namespace korvalt {

double octileLength(const Pixel& a, const Pixel& b) {
    const double dx = std::fabs(a.x - b.x);
    const double dy = std::fabs(a.y - b.y);
    return std::max(dx, dy) + kOctileDiagonalExtra * std::min(dx, dy);
}

}  // namespace korvalt
