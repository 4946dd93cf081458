#include "core/import/imported_activity.h"

#include <utility>

namespace korvalt {

std::optional<double> ImportedSample::valueOf(MetricChannelId id) const {
    switch (id) {
        case MetricChannelId::lat:
            return lat;
        case MetricChannelId::lon:
            return lon;
        case MetricChannelId::ele:
            return ele;
        case MetricChannelId::hr:
            return hr;
        case MetricChannelId::cad:
            return cad;
        case MetricChannelId::power:
            return power;
        case MetricChannelId::temp:
            return temp;
        case MetricChannelId::speed:
            return speed;
        case MetricChannelId::distance:
            return distance;
        case MetricChannelId::time:
        case MetricChannelId::sport:
        case MetricChannelId::activityStart:
        case MetricChannelId::totalAscent:
        case MetricChannelId::totalDescent:
            break;
    }
    return std::nullopt;
}

std::vector<TrackPoint> ImportedActivity::trackPoints() const {
    std::vector<TrackPoint> out;
    out.reserve(samples.size());
    for (const ImportedSample& s : samples) {
        out.push_back(
            TrackPoint{.lat = s.lat, .lon = s.lon, .t = s.time, .trustLevel = {}, .accuracyM = {}});
    }
    return out;
}

MetricSeriesBundle ImportedActivity::toSeriesBundle(const MetricChannelSet& chosen,
                                                    const Clock& clock) const {
    const Instant t0 = samples.empty() ? clock.nowUtc() : samples.front().time;
    std::vector<double> tSec;
    tSec.reserve(samples.size());
    for (const ImportedSample& s : samples) {
        tSec.push_back(secondsBetween(t0, s.time));
    }

    MetricSeriesMap series;
    for (MetricChannelId id : chosen) {
        if (id == MetricChannelId::time ||
            MetricChannelCatalog::of(id).kind != MetricChannelKind::sample) {
            continue;
        }
        // The position is always there; other channels only when the file offers them.
        const bool position = id == MetricChannelId::lat || id == MetricChannelId::lon;
        if (!position && !channels.contains(id)) {
            continue;
        }
        std::vector<std::optional<double>> values;
        values.reserve(samples.size());
        for (const ImportedSample& s : samples) {
            values.push_back(s.valueOf(id));
        }
        series.set(id, std::move(values));
    }

    MetricScalarMap kept;
    for (const auto& [id, value] : scalars) {
        if (chosen.contains(id) ||
            MetricChannelCatalog::of(id).policy == MetricImportPolicy::fileHint) {
            kept.set(id, value);
        }
    }
    return MetricSeriesBundle(t0, std::move(tSec), std::move(series), std::move(kept));
}

}  // namespace korvalt
