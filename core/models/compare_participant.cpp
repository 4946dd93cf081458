// Reading a compare-pack participant as the personal-account server sends it.

#include <algorithm>
#include <cstdint>

#include "core/models/compare_participant.h"

namespace korvalt {

namespace {

// Seconds to a duration; a value that is no number, or too large for milliseconds, is none.
std::optional<Duration> secondsOrNone(const Json* value) {
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return durationFromSeconds(value->get<double>());
}

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

CompareParticipant CompareParticipant::fromJson(const Json& json, const LocalZone& zone) {
    json::requireObject(json, "participant");
    CompareParticipant p;
    p.id = json::requireString(json, "id");
    p.athleteName = json::optionalString(json, "athleteName").value_or("");
    const Json* isMe = member(json, "isMe");
    p.isMe = isMe != nullptr && isMe->is_boolean() && isMe->get<bool>();
    p.groupPlace = json::optionalTruncated<int>(json, "groupPlace");
    p.finishAt = secondsOrNone(member(json, "finishAtSec"));

    // Splits in ascending "order"; a control without "order" sorts as 0, one without a usable
    // time keeps its place with zero.
    if (const Json* controls = member(json, "controls"); controls && controls->is_array()) {
        std::vector<std::pair<std::int64_t, Duration>> ordered;
        for (const Json& control : *controls) {
            if (!control.is_object()) {
                continue;
            }
            const auto order = json::optionalTruncated<std::int64_t>(control, "order").value_or(0);
            ordered.emplace_back(
                order, secondsOrNone(member(control, "fromStartSec")).value_or(Duration::zero()));
        }
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [order, split] : ordered) {
            p.splits.push_back(split);
        }
    }

    const Json* track = member(json, "track");
    if (track != nullptr && !track->is_object()) {
        track = nullptr;
    }
    if (track != nullptr) {
        if (const Json* points = member(*track, "points"); points && points->is_array()) {
            for (const Json& point : *points) {
                if (!point.is_object()) {
                    continue;
                }
                // One unreadable fix must not cost the whole competitor.
                try {
                    p.trackPoints.push_back(TrackPoint::fromJson(point, zone));
                } catch (const KorvaltError&) {
                }
            }
        }
    }
    const Json* startClock = track != nullptr ? member(*track, "startClockSec") : nullptr;
    if (startClock == nullptr) {
        startClock = member(json, "startClockSec");
    }
    p.startClock = secondsOrNone(startClock);
    return p;
}

}  // namespace korvalt
