#pragma once

#include <cstddef>
#include <vector>

#include "core/geo/grid_pixel.h"
#include "core/geo/pixel.h"

namespace korvalt {

inline constexpr double kOctileDiagonalExtra = 0.41421356237309515;  // sqrt(2) - 1

// Length of a leg on the map image: the longer axis difference plus (sqrt 2 - 1) times the
// shorter, as a runner moving in eight directions would cover it.
double octileLength(const Pixel& a, const Pixel& b);

// A straight path longer than this many steps is no real leg; it is given as its two ends.
inline constexpr long long kMaxOctileStraightSteps = 1000000;

// The cells from `from` to `target`, both included, stepping by the signs of the remaining
// differences: diagonal steps first, then straight ones along the axis still apart. Its octile
// length is the octile distance of its ends. Longer than kMaxOctileStraightSteps: [from, target].
std::vector<GridPixel> octileStraightPath(const GridPixel& from, const GridPixel& target);

}  // namespace korvalt
