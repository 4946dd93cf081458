#pragma once

#include <optional>
#include <span>
#include <vector>

#include "base/local_zone.h"
#include "base/time.h"
#include "core/models/track_point.h"

namespace korvalt {

// The instant at which the start clock (a time of day) falls on the local calendar date of
// `instant`, `dayOffset` days later. Hours of 24 or more roll into the following days. A wall
// time that never occurs (clocks turned forward) gives the instant the gap ends; one that
// occurs twice (clocks turned back) gives the earlier of the two.
Instant absoluteStartUtc(Duration startClock, Instant instant, int dayOffset = 0,
                         const LocalZone& zone = systemLocalZone());

// The start instant of a track recorded around a start clock: the candidate on the first fix's
// local date or the day after, whichever is followed sooner by a fix (the first day on a tie).
// When no fix follows either candidate, the first day's. None for an empty track.
std::optional<Instant> bestAbsoluteStartUtc(std::span<const TrackPoint> track, Duration startClock,
                                            const LocalZone& zone = systemLocalZone());

// The fixes of the run: from the matched start (when later than the first fix) to the start
// plus the finish time (when earlier than the last fix), both ends included, in track order.
// A finish time without a start clock is ignored.
std::vector<TrackPoint> sliceGpsTrack(std::span<const TrackPoint> track,
                                      std::optional<Duration> startClock,
                                      std::optional<Duration> finishAt,
                                      const LocalZone& zone = systemLocalZone());

}  // namespace korvalt
