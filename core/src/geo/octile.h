#pragma once

#include "geo/pixel.h"

namespace korvalt {

inline constexpr double kOctileDiagonalExtra = 0.41421356237309515;  // sqrt(2) - 1

// Length of a leg on the map image: the longer axis difference plus (sqrt 2 - 1) times the
// shorter, as a runner moving in eight directions would cover it.
double octileLength(const Pixel& a, const Pixel& b);

}  // namespace korvalt
