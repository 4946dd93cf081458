#include "core/geo/track_lookup.h"

#include <algorithm>
#include <cstdint>

#include "base/instant_math.h"

namespace korvalt {

namespace {

std::int64_t wholeMillis(Duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();  // truncates
}

GpsPoint between(const TrackPoint& a, const TrackPoint& b, Instant at) {
    const std::int64_t span = wholeMillis(b.t - a.t);
    const double f =
        span > 0 ? static_cast<double>(wholeMillis(at - a.t)) / static_cast<double>(span) : 0.0;
    return GpsPoint{a.lat + f * (b.lat - a.lat), a.lon + f * (b.lon - a.lon)};
}

bool earlier(const TrackPoint& p, Instant at) {
    return p.t < at;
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
            return between(track[i - 1], track[i], at);
        }
    }
    return track.back().gps();
}

bool trackInTimeOrder(std::span<const TrackPoint> track) {
    return std::is_sorted(track.begin(), track.end(),
                          [](const TrackPoint& a, const TrackPoint& b) { return a.t < b.t; });
}

std::optional<GpsPoint> interpolateGpsTrackAtInOrder(std::span<const TrackPoint> track,
                                                     Instant at) {
    if (track.empty()) {
        return std::nullopt;
    }
    if (at <= track.front().t) {
        return track.front().gps();
    }
    if (at >= track.back().t) {
        return track.back().gps();
    }
    // The first fix at or after `at`, as the walk above finds it; never the first fix here.
    const auto i = std::lower_bound(track.begin() + 1, track.end(), at, earlier);
    return between(*(i - 1), *i, at);
}

std::optional<TrackPoint> nearestTrackPointInOrder(std::span<const TrackPoint> track, Instant at) {
    if (track.empty()) {
        return std::nullopt;
    }
    // The distance in whole milliseconds falls towards `at` from either side, so the nearest
    // fix is the first at or after it, or the earliest of those before it that share the
    // distance of the last one before it; on a tie the one before comes first in the list.
    const auto after = std::lower_bound(track.begin(), track.end(), at, earlier);
    if (after == track.begin()) {
        return *after;
    }
    const std::int64_t before = wholeMillis(at - (after - 1)->t);
    if (after != track.end() && wholeMillis(after->t - at) < before) {
        return *after;
    }
    const auto first = std::partition_point(
        track.begin(), after, [&](const TrackPoint& p) { return wholeMillis(at - p.t) > before; });
    return *first;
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
    if (trackInTimeOrder(track)) {
        return nearestTrackPointInOrder(track, at);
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
