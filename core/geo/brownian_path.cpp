/*
 * Builds a random detour between two grid cells and gives the cells of a path their times. The
 * walk draws among the affordable moves until its budget is spent or no move fits, and the
 * straight octile path covers what remains. Timing needs only the cells, as it spreads the minutes
 * over their cumulative octile length.
 */
#include "core/geo/brownian_path.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/geo/octile.h"

namespace korvalt {

namespace {

// Cells beyond this are out of any map, and a walk from them could step past the int range.
constexpr int kMaxWalkCoordinate = 1000000000;

bool walkable(const GridPixel& cell) {
    return std::llabs(cell.x) <= kMaxWalkCoordinate && std::llabs(cell.y) <= kMaxWalkCoordinate;
}

double octile(const GridPixel& a, const GridPixel& b) {
    return octileLength(a.asPixel(), b.asPixel());
}

}  // namespace

std::vector<GridPixel> generateBrownianLeg(const GridPixel& from, std::mt19937& random,
                                           const GridPixel& target, double budget) {
    if (budget < 0.0 || from == target || !walkable(from) || !walkable(target)) {
        return octileStraightPath(from, target);
    }

    std::vector<GridPixel> path{from};
    GridPixel current = from;
    std::optional<GridPixel> previousMove;
    std::vector<BrownianCandidate> candidates;
    candidates.reserve(kBrownianMoves.size());

    for (int step = 0; current != target && step < kMaxBrownianSteps; ++step) {
        if (budget <= 1e-9) {
            break;
        }
        candidates.clear();
        const double toTarget = octile(current, target);
        for (const GridPixel& move : kBrownianMoves) {
            if (previousMove && move.x == -previousMove->x && move.y == -previousMove->y) {
                continue;
            }
            const GridPixel next = current + move;
            const double length = octile(current, next);
            const double gain = toTarget - octile(next, target);
            const double progress = gain > 0.0 ? gain : 0.0;
            // With the target 10 cells to the right and a budget of 4, a step right costs 1 − 1 =
            // 0 and leaves 4; a step left gains nothing, costs 1 and leaves 3.
            const double newDlkp = budget - (length - progress);
            const bool affordable = newDlkp >= -1e-9 && newDlkp <= budget + 1e-9;
            // The target may be entered only with the budget spent, so the walk ends there.
            if (affordable && (next != target || newDlkp <= 1e-9)) {
                candidates.push_back({move, newDlkp, next});
            }
        }
        // Right beside the target with 0.5 left, entering is refused and every other move costs at
        // least 1, so the walk stops here.
        if (candidates.empty()) {
            break;
        }
        // The index follows the order of kBrownianMoves, so reordering that table changes the path
        // for a given seed.
        std::uniform_int_distribution<std::size_t> pick(0, candidates.size() - 1);
        const BrownianCandidate& chosen = candidates[pick(random)];
        current = chosen.next;
        path.push_back(current);
        previousMove = chosen.dir;
        budget = chosen.newDlkp;
    }

    if (path.back() != target) {
        const std::vector<GridPixel> rest = octileStraightPath(path.back(), target);
        // The straight path begins with the cell the walk stopped on, so skipping its first cell
        // avoids a duplicate.
        path.insert(path.end(), rest.begin() + 1, rest.end());
    }
    return path;
}

std::vector<PixelTrackPoint> timeAlongGridPath(std::span<const GridPixel> cells, double minutes,
                                               double legStartSec) {
    if (cells.empty()) {
        return {};
    }
    if (cells.size() == 1) {
        return {{static_cast<double>(cells[0].x), static_cast<double>(cells[0].y), legStartSec}};
    }
    std::vector<double> cumulative(cells.size(), 0.0);
    for (std::size_t k = 1; k < cells.size(); ++k) {
        cumulative[k] = cumulative[k - 1] + octile(cells[k - 1], cells[k]);
    }
    const double total = cumulative.back();
    std::vector<PixelTrackPoint> out;
    out.reserve(cells.size());
    for (std::size_t k = 0; k < cells.size(); ++k) {
        // With total 4, 2 minutes and start 100, a cell 1 along gets 100 + 1/4 × 120 = 130. The
        // threshold avoids dividing by a zero length.
        const double t =
            total >= 1e-9 ? legStartSec + cumulative[k] / total * minutes * 60.0 : legStartSec;
        out.push_back({static_cast<double>(cells[k].x), static_cast<double>(cells[k].y), t});
    }
    return out;
}

}  // namespace korvalt
