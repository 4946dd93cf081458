#include "core/geo/track_lookup.h"

#include <cstdint>

#include "base/instant_math.h"

namespace korvalt {

namespace {

std::int64_t wholeMillis(Duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();  // truncates
}

}  // namespace

std::optional<GpsPoint> interpolateGpsTrackAt(std::span<const TrackPoint> track, Instant at) {
    if (track.empty()) {
        return std::nullopt;
    }
    if (at <= track.front().t) {
        return track.front().gps();
    }
    if (at >= track.back().t) {
        return track.back().gps();
    }
    for (std::size_t i = 1; i < track.size(); ++i) {
        if (track[i].t >= at) {
            const TrackPoint& a = track[i - 1];
            const TrackPoint& b = track[i];
            const std::int64_t span = wholeMillis(b.t - a.t);
            const double f =
                span > 0 ? static_cast<double>(wholeMillis(at - a.t)) / static_cast<double>(span)
                         : 0.0;
            return GpsPoint{a.lat + f * (b.lat - a.lat), a.lon + f * (b.lon - a.lon)};
        }
    }
    return track.back().gps();
}

std::optional<GpsPoint> interpolateGpsTrackAtTSec(Instant t0, std::span<const TrackPoint> track,
                                                  double tSec) {
    const auto offset = durationFromSeconds(tSec);
    if (!offset) {
        return std::nullopt;
    }
    return interpolateGpsTrackAt(track, addSaturating(t0, *offset));
}

std::optional<TrackPoint> nearestTrackPoint(std::span<const TrackPoint> track, Instant at) {
    if (track.empty()) {
        return std::nullopt;
    }
    std::size_t best = 0;
    std::int64_t bestDiff = 0;
    for (std::size_t i = 0; i < track.size(); ++i) {
        std::int64_t diff = wholeMillis(track[i].t - at);
        diff = diff < 0 ? -diff : diff;
        if (i == 0 || diff < bestDiff) {
            best = i;
            bestDiff = diff;
        }
    }
    return track[best];
}

}  // namespace korvalt
