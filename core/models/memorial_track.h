#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/local_zone.h"
#include "base/seams/clock.h"
#include "base/time.h"
#include "core/geo/gps_point.h"

namespace korvalt {

// One fix of a memorial track.
struct MemorialTrackPoint {
    GpsPoint position;
    std::optional<Instant> t;
    std::optional<double> eleM;

    // {"lat", "lon", "t"?, "eleM"?}; "t" is always UTC text with "Z".
    Json toJson() const;
    // TypeError for a missing or mistyped "lat" or "lon", a "t" that is not text, or a mistyped
    // "eleM". A "t" text that is no date reads as no instant; a zone-less one is wall-clock time
    // in `zone`.
    static MemorialTrackPoint fromJson(const Json& json, const LocalZone& zone);
};

// A named point of a memorial track: stamped on the spot or copied from a memorial place.
struct MemorialTrackWaypoint {
    std::string id;
    std::string name = "Point";
    GpsPoint position;
    std::string source = "stamp";
    std::optional<std::string> sourceMemorialId;

    // {"id", "name", "lat", "lon", "source", "sourceMemorialId"?}.
    Json toJson() const;
    // TypeError for a missing "id", "lat" or "lon" and for any mistyped key.
    static MemorialTrackWaypoint fromJson(const Json& json);
};

// A recorded GPS line with named waypoints.
struct MemorialTrack {
    std::string id;
    std::string title;
    std::vector<MemorialTrackPoint> track;
    std::vector<MemorialTrackWaypoint> waypoints;
    Instant createdAtUtc{};
    Instant updatedAtUtc{};
    // Free-form figures of the track, kept as they came.
    std::optional<Json> metrics;
    // Id of the copy on the server, once uploaded.
    std::optional<std::string> serverId;
    // Changed since the last upload.
    bool dirty = false;

    // A copy changed at `updatedAtUtc`, and so marked dirty.
    MemorialTrack copyWith(Instant updatedAtUtc) const;

    Json toJson() const;
    // TypeError for a missing "id" and for a value of the wrong JSON kind under any key (an
    // element of "track" or "waypoints" must be an object). An instant missing or unreadable is
    // the clock's now; a zone-less one is the clock's local time.
    static MemorialTrack fromJson(const Json& json, const Clock& clock);
};

// The first save rule the track breaks, as a code: "title_required", "track_too_short" (fewer
// than 2 points), "waypoints_min_2"; none when it may be saved.
std::optional<std::string> memorialTrackSaveError(const MemorialTrack& track);

}  // namespace korvalt
