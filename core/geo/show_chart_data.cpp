/*
 * Turns the records of a run into point lists for charts, with x in seconds, for the most part
 * counted from `chartZero`. Course markers are built from control times;
 * `buildKpGeorefMeterSamples` sets such markers against the GPS track, and its samples are then
 * split into one series per measure. Changes to the georeference go through
 * `buildGeorefStepSeries`, which both the count charts and the metre charts call with a function
 * that picks the value. The functions keep no state between calls, and an absent value becomes a
 * left-out point rather than a zero.
 */
#include "core/geo/show_chart_data.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/instant_math.h"
#include "core/geo/haversine.h"
#include "core/geo/track_lookup.h"

namespace korvalt {

std::vector<ShowChartSample> buildLandmarkFindStepSeries(
    std::span<const LandmarkFindAttempt> attempts, Instant chartZero) {
    std::vector<ShowChartSample> out;
    int hits = 0;
    // Every attempt adds a point, hit or not, so a miss repeats the count: hit, miss, hit gives 1,
    // 1, 2. The attempts are taken in the order given; nothing sorts them here.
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
    // Once there is an attempt, all three series are returned, even those that stay without
    // points.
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

std::vector<ShowChartSample> buildCompassDeviationSeries(
    std::span<const CompassDeviationEvent> events, Instant chartZero) {
    std::vector<ShowChartSample> out;
    out.reserve(events.size());
    // No time is filtered out here, unlike in `buildGeorefStepSeries`, which skips events before
    // `chartZero`.
    for (const CompassDeviationEvent& e : events) {
        out.push_back({secondsBetween(chartZero, e.t), e.deg});
    }
    return out;
}

double courseLengthMToIndex(int index, std::span<const Pixel> orderedPixels,
                            double metersPerPixel) {
    if (index < 1 || orderedPixels.size() < 2) {
        return 0.0;
    }
    // The check above keeps a negative index out of this cast, and an index past the end counts
    // the whole course. For pixels (0, 0), (3, 4), (3, 10), index 2 and 2 m per pixel, the length
    // is (5 + 6) * 2 = 22.
    const std::size_t end = std::min(static_cast<std::size_t>(index), orderedPixels.size() - 1);
    double px = 0.0;
    for (std::size_t i = 1; i <= end; ++i) {
        const Pixel d = orderedPixels[i] - orderedPixels[i - 1];
        px += std::hypot(d.x, d.y);
    }
    return px * metersPerPixel;
}

std::vector<ShowKpMarker> buildShowKpMarkers(std::optional<Duration> finishTime,
                                             std::span<const std::optional<int>> labels,
                                             std::span<const std::optional<Duration>> times,
                                             std::span<const Pixel> orderedPixels,
                                             double metersPerPixel) {
    std::vector<ShowKpMarker> out;
    if (orderedPixels.size() < 2) {
        return out;
    }
    // The first pixel gets no marker and the last belongs to the finish, so `times[i]` goes with
    // `orderedPixels[i + 1]`. Five pixels leave controls 1 to 3 and a finish at index 4.
    const std::size_t controls = orderedPixels.size() - 2;
    for (std::size_t i = 0; i < controls && i < times.size(); ++i) {
        const std::optional<Duration>& at = times[i];
        // A control without a usable time is skipped but keeps its number, so later markers stay
        // tied to their own pixels.
        if (!at || *at <= Duration::zero()) {
            continue;
        }
        const int index = static_cast<int>(i) + 1;
        // `labels` may be shorter than `times`; the marker then has no label.
        out.push_back({index, i < labels.size() ? labels[i] : std::nullopt, toSeconds(*at),
                       courseLengthMToIndex(index, orderedPixels, metersPerPixel), false});
    }
    if (finishTime && *finishTime > Duration::zero()) {
        const int index = static_cast<int>(orderedPixels.size()) - 1;
        out.push_back({index, std::nullopt, toSeconds(*finishTime),
                       courseLengthMToIndex(index, orderedPixels, metersPerPixel), true});
    }
    return out;
}

std::vector<ShowKpGeorefSample> buildKpGeorefMeterSamples(
    std::span<const ShowKpMarker> markers, std::span<const Pixel> orderedPixels, Instant chartZero,
    std::span<const TrackPoint> track, const std::optional<SimilarityTransform>& transform) {
    std::vector<ShowKpGeorefSample> out;
    if (markers.empty() || track.empty()) {
        return out;
    }
    const std::size_t n = orderedPixels.size();
    // Looked up once a marker: a long track in time order is searched, not walked each time.
    const bool inOrder = trackInTimeOrder(track);
    for (const ShowKpMarker& m : markers) {
        // The negated test also drops a NaN time.
        if (!(m.tSec > 0) || n < 2) {
            continue;
        }
        std::optional<Pixel> coursePoint;
        // The finish takes the last pixel whatever its index says; for the others an index outside
        // the course finds no pixel and the marker is dropped below.
        if (m.isFinish) {
            coursePoint = orderedPixels.back();
        } else if (m.index >= 1 && static_cast<std::size_t>(m.index) < n) {
            coursePoint = orderedPixels[static_cast<std::size_t>(m.index)];
        }
        const std::optional<Duration> offset = durationFromSeconds(m.tSec);
        if (!coursePoint || !offset) {
            continue;
        }
        const Instant at = addSaturating(chartZero, *offset);
        // Two lookups at the same instant: the accuracy comes from the nearest recorded point, the
        // residual from the position interpolated between points. The searching variants need time
        // order, hence the choice on `inOrder`.
        const std::optional<TrackPoint> nearest =
            inOrder ? nearestTrackPointInOrder(track, at) : nearestTrackPoint(track, at);
        const std::optional<GpsPoint> position =
            inOrder ? interpolateGpsTrackAtInOrder(track, at) : interpolateGpsTrackAt(track, at);
        if (!nearest || !position) {
            continue;
        }
        ShowKpGeorefSample sample{m.tSec, nearest->accuracyM, std::nullopt};
        // The residual is the ground distance between where the GPS puts the runner and where the
        // transform puts the course point. Without a transform the sample can still carry an
        // accuracy.
        if (transform) {
            sample.residualM = haversineM(*position, transform->pixelToGps(*coursePoint));
        }
        if (sample.accuracyM || sample.residualM) {
            out.push_back(sample);
        }
    }
    return out;
}

std::vector<ShowStepSeries> buildKpGeorefMeterScatterSeries(
    std::span<const ShowKpGeorefSample> samples) {
    if (samples.empty()) {
        return {};
    }
    ShowStepSeries accuracy{"kpAccuracyM", {}};
    ShowStepSeries residual{"kpResidualM", {}};
    for (const ShowKpGeorefSample& s : samples) {
        if (s.accuracyM) {
            accuracy.points.push_back({s.tSec, *s.accuracyM});
        }
        if (s.residualM) {
            residual.points.push_back({s.tSec, *s.residualM});
        }
    }
    return {std::move(accuracy), std::move(residual)};
}

std::vector<ShowChartSample> buildGeorefStepSeries(std::span<const GeorefChangeEvent> events,
                                                   Instant chartZero,
                                                   const GeorefEventValue& value) {
    std::vector<ShowChartSample> out;
    if (events.empty()) {
        return out;
    }
    // Order pointers rather than copies of the events; stable so that events recorded at one
    // instant keep the order they were recorded in.
    std::vector<const GeorefChangeEvent*> ordered;
    ordered.reserve(events.size());
    for (const GeorefChangeEvent& e : events) {
        ordered.push_back(&e);
    }
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [](const GeorefChangeEvent* a, const GeorefChangeEvent* b) { return a->atUtc < b->atUtc; });
    std::optional<double> previous;
    for (const GeorefChangeEvent* e : ordered) {
        const double x = secondsBetween(chartZero, e->atUtc);
        const std::optional<double> v = value(*e);
        // A skipped event leaves `previous` untouched, so the line holds its last value across the
        // gap. Values from before `chartZero` are not carried in; the line starts at the first
        // event kept.
        if (x < 0 || !v) {
            continue;
        }
        // The repeated old value draws a vertical jump instead of a slope: 3 at 10 s and 5 at 20 s
        // give (10, 3), (20, 3), (20, 5).
        if (previous) {
            out.push_back({x, *previous});
        }
        out.push_back({x, *v});
        previous = v;
    }
    return out;
}

std::vector<ShowStepSeries> buildGeorefCountStepSeries(std::span<const GeorefChangeEvent> events,
                                                       Instant chartZero) {
    return {
        {"totalAnchors",
         buildGeorefStepSeries(events, chartZero,
                               [](const GeorefChangeEvent& e) -> std::optional<double> {
                                   return static_cast<double>(e.totalAnchors);
                               })},
        {"transformAnchors",
         buildGeorefStepSeries(events, chartZero,
                               [](const GeorefChangeEvent& e) -> std::optional<double> {
                                   return static_cast<double>(e.transformAnchors);
                               })},
    };
}

std::vector<ShowStepSeries> buildGeorefMeterStepSeries(std::span<const GeorefChangeEvent> events,
                                                       Instant chartZero) {
    using Field = std::optional<double> GeorefChangeEvent::*;
    // Each row pairs a series name with the member it reads; the loop below turns a row into a
    // series, so a further measure needs just a row here.
    const std::pair<const char*, Field> fields[] = {
        {"maxAccuracyAllM", &GeorefChangeEvent::maxAccuracyAllM},
        {"maxAccuracyTransformM", &GeorefChangeEvent::maxAccuracyTransformM},
        {"maxResidualAllM", &GeorefChangeEvent::maxResidualAllM},
        {"maxResidualTransformM", &GeorefChangeEvent::maxResidualTransformM},
    };
    std::vector<ShowStepSeries> out;
    // Not a structured binding: clang 14, which builds the fuzz targets, cannot capture one.
    for (const auto& entry : fields) {
        const Field field = entry.second;
        out.push_back({entry.first, buildGeorefStepSeries(
                                        events, chartZero,
                                        [field](const GeorefChangeEvent& e) { return e.*field; })});
    }
    return out;
}

std::vector<double> georefEventTimesSec(std::span<const GeorefChangeEvent> events,
                                        Instant chartZero) {
    std::vector<double> out;
    // The times keep the order of `events`, and an event counts here even when it has none of the
    // optional measures.
    for (const GeorefChangeEvent& e : events) {
        const double x = secondsBetween(chartZero, e.atUtc);
        if (x >= 0) {
            out.push_back(x);
        }
    }
    return out;
}

std::vector<MetricChannelId> chartableMetricChannels(const MetricSeriesBundle& bundle) {
    std::vector<MetricChannelId> out;
    for (const auto& [channel, values] : bundle.series()) {
        if (channel == MetricChannelId::time || channel == MetricChannelId::lat ||
            channel == MetricChannelId::lon) {
            continue;
        }
        if (MetricChannelCatalog::of(channel).kind != MetricChannelKind::sample) {
            continue;
        }
        // A channel whose values are all missing would give an empty chart, so one present value
        // is required.
        if (std::any_of(values.begin(), values.end(),
                        [](const std::optional<double>& v) { return v.has_value(); })) {
            out.push_back(channel);
        }
    }
    // Catalogue order is declaration order.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<ShowChartSample> buildMetricChannelSeries(const MetricSeriesBundle& bundle,
                                                      MetricChannelId channel, Instant chartZero) {
    std::vector<ShowChartSample> out;
    const auto* values = bundle.series().find(channel);
    if (values == nullptr) {
        return out;
    }
    // Sample times count from the bundle's own start. If that is 30 s after `chartZero`, a sample
    // at 5 s lands at 35; if it is 10 s before, the sample lands at -5 and is dropped.
    const double shift = secondsBetween(chartZero, bundle.t0());
    const std::vector<double>& tSec = bundle.tSec();
    const std::size_t n = std::min(tSec.size(), values->size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<double>& v = (*values)[i];
        if (!v) {
            continue;
        }
        const double t = tSec[i] + shift;
        if (t >= 0) {
            out.push_back({t, *v});
        }
    }
    return out;
}

std::vector<ShowChartSample> buildGpsDistanceSeries(std::span<const TrackPoint> track,
                                                    Instant chartZero) {
    std::vector<ShowChartSample> out;
    const TrackPoint* previous = nullptr;
    double totalM = 0.0;
    for (const TrackPoint& p : track) {
        // Points before `chartZero` neither show nor add distance, so the first point kept sits at
        // 0 m and the sum grows from there.
        if (p.t < chartZero) {
            continue;
        }
        if (previous != nullptr) {
            totalM += haversineM(previous->gps(), p.gps());
        }
        out.push_back({secondsBetween(chartZero, p.t), totalM});
        previous = &p;
    }
    return out;
}

}  // namespace korvalt
