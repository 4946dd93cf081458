#pragma once

#include <span>
#include <vector>

namespace korvalt {

// One leg of the leg-analysis table: the own time and the best time of anyone, in seconds.
struct LegStat {
    int index = 0;  // 0-based leg number
    double mineSec = 0.0;
    // The own time when nobody was faster.
    double bestSec = 0.0;
};

// Differences of consecutive cumulative times (start 0, controls, finish), a negative one taken
// as 0; empty for fewer than two values.
std::vector<double> legDurationsFromCumulative(std::span<const double> cumulative);

// Per own leg, the own time and the best positive time among the own and the others' legs of
// the same index. Others' legs beyond the own list are ignored.
std::vector<LegStat> legStatsFromSplits(std::span<const double> mine,
                                        std::span<const std::vector<double>> others);

}  // namespace korvalt
