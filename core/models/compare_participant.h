#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/local_zone.h"
#include "base/time.h"
#include "core/models/track_point.h"

namespace korvalt {

// One competitor of a competition's compare pack, as the personal-account server reports it.
// The comparison on the map reads only the track, the start clock, the splits and the finish.
struct CompareParticipant {
    std::string id;
    std::string athleteName;
    bool isMe = false;
    std::optional<int> groupPlace;
    // Finish time measured from the start.
    std::optional<Duration> finishAt;
    // Time from the start at each control, in course order; a control without a time is zero.
    std::vector<Duration> splits;
    std::vector<TrackPoint> trackPoints;
    // Time of day of the start.
    std::optional<Duration> startClock;

    // Reads one element of the pack's "participants". Only a missing or mistyped "id",
    // "athleteName", "groupPlace" or "order" fails; the times and the track are read leniently.
    static CompareParticipant fromJson(const Json& json, const LocalZone& zone = systemLocalZone());
};

}  // namespace korvalt
