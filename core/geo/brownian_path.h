#pragma once

#include <array>
#include <random>
#include <span>
#include <vector>

#include "core/geo/grid_pixel.h"
#include "core/models/pixel_track.h"

namespace korvalt {

// The eight moves of the grid walk, in the order the walk tries them.
inline constexpr std::array<GridPixel, 8> kBrownianMoves{{
    {1, 0},
    {-1, 0},
    {0, 1},
    {0, -1},
    {1, 1},
    {1, -1},
    {-1, 1},
    {-1, -1},
}};

// The walk gives up and runs straight to the target after this many random steps.
inline constexpr int kMaxBrownianSteps = 200000;

// One affordable move of the walk: its direction, the budget left after it and the cell reached.
struct BrownianCandidate {
    GridPixel dir;
    double newDlkp = 0.0;
    GridPixel next;
};

// A random walk on the pixel grid from `from` to `target`, both included, that spends `budget`
// pixels of octile length on detours: every move costs its length less what it gains on the
// target, never reverses the move before, and the target is entered only once the budget is
// spent. A walk that cannot go on finishes with the straight octile path. A negative budget, or
// `from` equal to `target`, gives the straight path.
std::vector<GridPixel> generateBrownianLeg(const GridPixel& from, std::mt19937& random,
                                           const GridPixel& target, double budget);

// Times the cells from `legStartSec` to `legStartSec` + minutes x 60 in proportion to octile
// length along them; all at the start when they do not move.
std::vector<PixelTrackPoint> timeAlongGridPath(std::span<const GridPixel> cells, double minutes,
                                               double legStartSec);

}  // namespace korvalt
