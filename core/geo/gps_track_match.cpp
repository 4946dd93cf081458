#include "core/geo/gps_track_match.h"

#include <algorithm>
#include <cstdint>

#include "base/instant_math.h"

namespace korvalt {

namespace {

using std::chrono::days;
using std::chrono::seconds;

std::int64_t floorMod(std::int64_t value, std::int64_t divisor) {
    const std::int64_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// Whole local seconds are kept within about ±250,000 years so the conversion to microseconds
// cannot overflow, whatever start clock or day offset arrives.
constexpr std::int64_t kLocalSecondsLimit = 8'000'000'000'000LL;

}  // namespace

Instant absoluteStartUtc(Duration startClock, Instant instant, int dayOffset,
                         const LocalZone& zone) {
    const auto localDate = std::chrono::floor<days>(zone.toLocal(instant));
    const std::int64_t clockSeconds = std::chrono::duration_cast<seconds>(startClock).count();
    // Hours, minutes and seconds as a calendar would take them: the whole hours, then the
    // minutes and seconds within their hour and minute.
    const std::int64_t hours = clockSeconds / 3600;
    const std::int64_t minutes = floorMod(clockSeconds / 60, 60);
    const std::int64_t secs = floorMod(clockSeconds, 60);
    std::int64_t local = (localDate.time_since_epoch().count() + dayOffset) * 86400;
    local += hours * 3600 + minutes * 60 + secs;
    local = std::clamp(local, -kLocalSecondsLimit, kLocalSecondsLimit);
    // LocalZone::toUtc settles daylight-saving gaps and overlaps by taking the earliest
    // instant that is valid: the end of a gap, the first of two repeated times.
    return zone.toUtc(LocalTime{seconds{local}});
}

std::optional<Instant> bestAbsoluteStartUtc(std::span<const TrackPoint> track, Duration startClock,
                                            const LocalZone& zone) {
    if (track.empty()) {
        return std::nullopt;
    }
    const Instant first = track.front().t;
    std::optional<Instant> best;
    Duration bestGap{};
    for (int dayOffset = 0; dayOffset <= 1; ++dayOffset) {
        const Instant candidate = absoluteStartUtc(startClock, first, dayOffset, zone);
        const auto after = std::find_if(track.begin(), track.end(),
                                        [&](const TrackPoint& p) { return p.t >= candidate; });
        if (after == track.end()) {
            continue;
        }
        const Duration gap = after->t - candidate;
        if (!best || gap < bestGap) {
            best = candidate;
            bestGap = gap;
        }
    }
    if (!best) {
        return absoluteStartUtc(startClock, first, 0, zone);
    }
    return best;
}

std::vector<TrackPoint> sliceGpsTrack(std::span<const TrackPoint> track,
                                      std::optional<Duration> startClock,
                                      std::optional<Duration> finishAt, const LocalZone& zone) {
    if (track.empty()) {
        return {};
    }
    Instant from = track.front().t;
    Instant to = track.back().t;
    if (startClock) {
        const Instant start = *bestAbsoluteStartUtc(track, *startClock, zone);
        if (start > from) {
            from = start;
        }
        if (finishAt) {
            const Instant end = addSaturating(start, *finishAt);
            if (end < to) {
                to = end;
            }
        }
    }
    if (to < from) {
        return {};
    }
    std::vector<TrackPoint> out;
    for (const TrackPoint& p : track) {
        if (p.t >= from && p.t <= to) {
            out.push_back(p);
        }
    }
    return out;
}

}  // namespace korvalt
