#include "geo/show_chart_data.h"

namespace korvalt {

std::vector<ShowChartSample> buildLandmarkFindStepSeries(
    std::span<const LandmarkFindAttempt> attempts, Instant chartZero) {
    std::vector<ShowChartSample> out;
    int hits = 0;
    for (const LandmarkFindAttempt& a : attempts) {
        if (a.countedAsHit) {
            ++hits;
        }
        out.push_back({secondsBetween(chartZero, a.atUtc), static_cast<double>(hits)});
    }
    return out;
}

std::vector<ShowStepSeries> buildLandmarkFindMeterScatterSeries(
    std::span<const LandmarkFindAttempt> attempts, Instant chartZero) {
    if (attempts.empty()) {
        return {};
    }
    ShowStepSeries accuracy{"lmAccuracyM", {}};
    ShowStepSeries residual{"lmResidualM", {}};
    ShowStepSeries excess{"lmExcessM", {}};
    for (const LandmarkFindAttempt& a : attempts) {
        const double t = secondsBetween(chartZero, a.atUtc);
        if (a.accuracyM) {
            accuracy.points.push_back({t, *a.accuracyM});
        }
        if (a.residualM) {
            residual.points.push_back({t, *a.residualM});
        }
        if (a.excessM > 0) {
            excess.points.push_back({t, a.excessM});
        }
    }
    return {std::move(accuracy), std::move(residual), std::move(excess)};
}

}  // namespace korvalt
