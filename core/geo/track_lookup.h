#pragma once

#include <optional>
#include <span>

#include "base/time.h"
#include "core/geo/gps_point.h"
#include "core/models/track_point.h"

namespace korvalt {

// The position at `at`, linear in whole milliseconds between the neighbouring fixes and held
// at either end of the track. None for an empty track.
std::optional<GpsPoint> interpolateGpsTrackAt(std::span<const TrackPoint> track, Instant at);

// The position `tSec` seconds (rounded to the millisecond) after `t0`. None for an empty track
// or a time that is not a finite number of seconds.
std::optional<GpsPoint> interpolateGpsTrackAtTSec(Instant t0, std::span<const TrackPoint> track,
                                                  double tSec);

// The fix nearest in time to `at`, compared in whole milliseconds; the earlier fix in the list
// on a tie. None for an empty track.
std::optional<TrackPoint> nearestTrackPoint(std::span<const TrackPoint> track, Instant at);

// The fixes follow each other in time (equal times allowed). A recorded or imported track
// does; the lookups below then search it instead of walking it.
bool trackInTimeOrder(std::span<const TrackPoint> track);
// As interpolateGpsTrackAt and nearestTrackPoint, for a track in time order only: they search
// in logarithmic time, which matters to a caller that looks up many times in a long track.
std::optional<GpsPoint> interpolateGpsTrackAtInOrder(std::span<const TrackPoint> track, Instant at);
std::optional<TrackPoint> nearestTrackPointInOrder(std::span<const TrackPoint> track, Instant at);

}  // namespace korvalt
