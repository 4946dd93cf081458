/*
 * Scans a projected track for the first interior local minimum of the distance to the start.
 */
#include "core/geo/gps_t0.h"

#include <vector>

#include "core/geo/octile.h"

namespace korvalt {

std::optional<std::size_t> findStartPunchIndex(std::span<const Pixel> pixels, const Pixel& start,
                                               double radius) {
    const std::size_t n = pixels.size();
    if (n < 3) {
        return std::nullopt;
    }
    std::vector<double> d(n);
    for (std::size_t i = 0; i < n; ++i) {
        d[i] = octileLength(pixels[i], start);
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // On distances 5, 2, 2, 4 with radius 3, index 1 fails the strict rise and index 2 is
        // returned.
        if (d[i] < radius && d[i] <= d[i - 1] && d[i] < d[i + 1]) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace korvalt
