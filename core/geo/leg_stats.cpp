/*
 * Turns cumulative split times into leg durations and sets each own leg against the fastest at the
 * same index. Both sides go through legDurationsFromCumulative, so the same clamping applies to
 * them.
 */
#include "core/geo/leg_stats.h"

#include <algorithm>

namespace korvalt {

std::vector<double> legDurationsFromCumulative(std::span<const double> cumulative) {
    std::vector<double> out;
    if (cumulative.size() < 2) {
        return out;
    }
    out.reserve(cumulative.size() - 1);
    for (std::size_t i = 1; i < cumulative.size(); ++i) {
        // Cumulative times 0, 60, 50, 120 give legs 60, 0, 70.
        out.push_back(std::max(cumulative[i] - cumulative[i - 1], 0.0));
    }
    return out;
}

std::vector<LegStat> legStatsFromSplits(std::span<const double> mine,
                                        std::span<const std::vector<double>> others) {
    const std::vector<double> own = legDurationsFromCumulative(mine);
    std::vector<double> best = own;
    for (const auto& other : others) {
        const std::vector<double> legs = legDurationsFromCumulative(other);
        // A runner with fewer legs is compared only on those; the remaining legs keep the best
        // found so far.
        const std::size_t n = std::min(legs.size(), best.size());
        for (std::size_t i = 0; i < n; ++i) {
            // A leg of 0 s is a missing time, never the best one.
            if (legs[i] > 0.0 && legs[i] < best[i]) {
                best[i] = legs[i];
            }
        }
    }
    std::vector<LegStat> out;
    out.reserve(own.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
        out.push_back({static_cast<int>(i), own[i], best[i]});
    }
    return out;
}

}  // namespace korvalt
