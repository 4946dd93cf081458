#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/time.h"
#include "core/geo/pixel.h"
#include "core/geo/show_chart_records.h"
#include "core/geo/similarity.h"
#include "core/import/metric_series_bundle.h"
#include "core/models/compass_deviation.h"
#include "core/models/georef_change_event.h"
#include "core/models/landmark_find_attempt.h"
#include "core/models/track_point.h"

namespace korvalt {

// Every chart time below is (instant - chart zero) in whole milliseconds, truncated, / 1000.

// The running count of counted finds, one sample per attempt, in seconds from `chartZero`.
std::vector<ShowChartSample> buildLandmarkFindStepSeries(
    std::span<const LandmarkFindAttempt> attempts, Instant chartZero);

// Three series over the attempts: "lmAccuracyM" (the tolerance used), "lmResidualM" and
// "lmExcessM" (only misses beyond the tolerance). Empty without attempts.
std::vector<ShowStepSeries> buildLandmarkFindMeterScatterSeries(
    std::span<const LandmarkFindAttempt> attempts, Instant chartZero);

// One sample per event in list order: its chart time (negative before the zero) and its `deg`.
std::vector<ShowChartSample> buildCompassDeviationSeries(
    std::span<const CompassDeviationEvent> events, Instant chartZero);

// Course distance in metres from the start to ordered pixel `index` (clamped to the last), along
// straight pixel lines. 0 for an index below 1 or fewer than two pixels.
double courseLengthMToIndex(int index, std::span<const Pixel> orderedPixels, double metersPerPixel);

// A marker for each control with a positive time, then one for the finish when its time is
// positive. `labels` and `times` are per control and may be shorter than the course;
// `orderedPixels` are start, controls, finish. `metersPerPixel` is 0 without a transform.
std::vector<ShowKpMarker> buildShowKpMarkers(std::optional<Duration> finishTime,
                                             std::span<const std::optional<int>> labels,
                                             std::span<const std::optional<Duration>> times,
                                             std::span<const Pixel> orderedPixels,
                                             double metersPerPixel);

// At each marker's instant: the accuracy of the nearest fix and, with a transform, the distance
// from the track's position to the GPS position of the marker's course point. Markers without a
// course point, a position, or either value are passed over.
std::vector<ShowKpGeorefSample> buildKpGeorefMeterSamples(
    std::span<const ShowKpMarker> markers, std::span<const Pixel> orderedPixels, Instant chartZero,
    std::span<const TrackPoint> track, const std::optional<SimilarityTransform>& transform);

// "kpAccuracyM" and "kpResidualM" (either may be empty); nothing without samples.
std::vector<ShowStepSeries> buildKpGeorefMeterScatterSeries(
    std::span<const ShowKpGeorefSample> samples);

// The value of an event for a step series, or none when the event does not take part.
using GeorefEventValue = std::function<std::optional<double>(const GeorefChangeEvent&)>;

// A staircase over the events in time order (equal instants keep their given order): at each
// change the previous value is repeated at the new time, then the new value. Events before the
// zero and events without a value are passed over.
std::vector<ShowChartSample> buildGeorefStepSeries(std::span<const GeorefChangeEvent> events,
                                                   Instant chartZero,
                                                   const GeorefEventValue& value);

// "totalAnchors" and "transformAnchors".
std::vector<ShowStepSeries> buildGeorefCountStepSeries(std::span<const GeorefChangeEvent> events,
                                                       Instant chartZero);

// "maxAccuracyAllM", "maxAccuracyTransformM", "maxResidualAllM", "maxResidualTransformM".
std::vector<ShowStepSeries> buildGeorefMeterStepSeries(std::span<const GeorefChangeEvent> events,
                                                       Instant chartZero);

// The chart time of each event at or after the zero, in the given order.
std::vector<double> georefEventTimesSec(std::span<const GeorefChangeEvent> events,
                                        Instant chartZero);

// The bundle's sample channels (never time, lat or lon) that hold at least one value, in
// catalogue order. StateError for a channel the catalogue does not know.
std::vector<MetricChannelId> chartableMetricChannels(const MetricSeriesBundle& bundle);

// The channel's present values at their chart times, dropping those before the zero. Only
// indices that both the times and the channel's values reach are read, so a stored bundle whose
// lists disagree in length gives the shorter series.
std::vector<ShowChartSample> buildMetricChannelSeries(const MetricSeriesBundle& bundle,
                                                      MetricChannelId channel, Instant chartZero);

// Cumulative great-circle distance over the fixes at or after the zero, from 0 at the first.
std::vector<ShowChartSample> buildGpsDistanceSeries(std::span<const TrackPoint> track,
                                                    Instant chartZero);

}  // namespace korvalt
