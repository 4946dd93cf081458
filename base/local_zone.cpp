/*
 * Both conversions rest on offsetAt, which each zone supplies. Going to local time adds the
 * offset; going back must guess it, so toUtc tries the offsets in force around that day and keeps
 * one that holds at its own result. If neither does, it bisects for the transition.
 */
#include "base/local_zone.h"

#include <algorithm>
#include <ctime>

namespace korvalt {

using std::chrono::seconds;

LocalTime LocalZone::toLocal(Instant utc) const {
    return LocalTime{utc.time_since_epoch() + offsetAt(utc)};
}

Instant LocalZone::toUtc(LocalTime local) const {
    const Instant asUtc{local.time_since_epoch()};
    // Offsets never change twice within a day, so the offsets a day either side bound the answer.
    const seconds before = offsetAt(asUtc - std::chrono::days{1});
    const seconds after = offsetAt(asUtc + std::chrono::days{1});
    const Instant candidates[] = {asUtc - before, asUtc - after};
    bool found = false;
    Instant best{};
    for (const seconds offset : {before, after}) {
        const Instant candidate = asUtc - offset;
        // With +2h turning to +1h at 01:00 UTC, local 02:30 fits both 00:30 and 01:30, and 00:30
        // wins.
        if (offsetAt(candidate) == offset && (!found || candidate < best)) {
            best = candidate;
            found = true;
        }
    }
    if (found) {
        return best;
    }
    // In a gap: find the transition between the two candidates.
    Instant lo = std::min(candidates[0], candidates[1]);
    Instant hi = std::max(candidates[0], candidates[1]);
    const seconds loOffset = offsetAt(lo);
    // lo keeps the old offset and hi the new one, so hi ends on the first tick of the change: with
    // +1h turning to +2h at 01:00 UTC, local 02:30 gives 01:00.
    while (hi - lo > Duration{1}) {
        const Instant mid = lo + (hi - lo) / 2;
        if (offsetAt(mid) == loOffset) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return hi;
}

seconds SystemLocalZone::offsetAt(Instant utc) const {
    // Rounds down, so half a second before the epoch falls in second -1, not 0.
    const auto secs = std::chrono::floor<seconds>(utc.time_since_epoch()).count();
    const std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    if (localtime_r(&tt, &tm) == nullptr) {
        return seconds{0};
    }
    return seconds{tm.tm_gmtoff};
}

const LocalZone& systemLocalZone() {
    static const SystemLocalZone zone;
    return zone;
}

TransitionZone::TransitionZone(seconds initial, std::vector<Transition> transitions)
    : initial_(initial), transitions_(std::move(transitions)) {
    // offsetAt stops at the first later transition, so it needs them in time order.
    std::sort(transitions_.begin(), transitions_.end(),
              [](const Transition& a, const Transition& b) { return a.at < b.at; });
}

seconds TransitionZone::offsetAt(Instant utc) const {
    seconds offset = initial_;
    for (const Transition& t : transitions_) {
        // A transition already applies at its own instant.
        if (utc < t.at) {
            break;
        }
        offset = t.offset;
    }
    return offset;
}

}  // namespace korvalt
