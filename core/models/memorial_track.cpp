/*
 * Reads and writes recorded tracks with their points and waypoints, and checks whether a track may
 * be saved. A track reads its two lists through one shared helper, which hands each element to the
 * reader of its own type. Wrong JSON kinds fail the whole read, while a date that cannot be read
 * is tolerated. The save check is separate: reading does not call it, so a track that was read may
 * still break the save rules.
 */
#include "core/models/memorial_track.h"

#include "base/iso8601.h"
#include "base/text.h"

namespace korvalt {

namespace {

// A track instant: text that reads as a date gives it, anything missing or unreadable the
// fallback; a value that is not text is a type error.
Instant trackInstant(const Json& json, std::string_view key, const LocalZone& zone,
                     Instant fallback) {
    const auto text = json::optionalString(json, key);
    if (!text) {
        return fallback;
    }
    return tryParseIsoInstant(*text, zone).value_or(fallback);
}

// The caller names T, and Read is deduced from the lambda. A missing list gives an empty vector,
// and the order of the elements is kept.
template <class T, class Read>
std::vector<T> readList(const Json& json, std::string_view key, Read read) {
    std::vector<T> out;
    const Json* list = json::optionalArray(json, key);
    if (list == nullptr) {
        return out;
    }
    out.reserve(list->size());
    for (const Json& element : *list) {
        if (!element.is_object()) {
            json::throwTypeError(key, "a list of objects");
        }
        out.push_back(read(element));
    }
    return out;
}

}  // namespace

Json MemorialTrackPoint::toJson() const {
    Json out = Json::object();
    out["lat"] = position.lat;
    out["lon"] = position.lon;
    if (t) {
        out["t"] = formatIsoUtc(*t);
    }
    if (eleM) {
        out["eleM"] = *eleM;
    }
    return out;
}

MemorialTrackPoint MemorialTrackPoint::fromJson(const Json& json, const LocalZone& zone) {
    json::requireObject(json, "a memorial track point");
    MemorialTrackPoint out;
    out.position = {json::requireDouble(json, "lat"), json::requireDouble(json, "lon")};
    // A point without a readable time keeps t empty instead of taking the current time, so an
    // untimed point stays recognisable as such.
    if (const auto text = json::optionalString(json, "t")) {
        out.t = tryParseIsoInstant(*text, zone);
    }
    out.eleM = json::optionalDouble(json, "eleM");
    return out;
}

Json MemorialTrackWaypoint::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    out["lat"] = position.lat;
    out["lon"] = position.lon;
    out["source"] = source;
    if (sourceMemorialId) {
        out["sourceMemorialId"] = *sourceMemorialId;
    }
    return out;
}

MemorialTrackWaypoint MemorialTrackWaypoint::fromJson(const Json& json) {
    json::requireObject(json, "a memorial track waypoint");
    MemorialTrackWaypoint out;
    out.id = json::requireString(json, "id");
    out.name = json::optionalString(json, "name").value_or("Point");
    out.position = {json::requireDouble(json, "lat"), json::requireDouble(json, "lon")};
    out.source = json::optionalString(json, "source").value_or("stamp");
    out.sourceMemorialId = json::optionalString(json, "sourceMemorialId");
    return out;
}

// Works on a full copy and leaves this track unchanged. The server id is carried over, so the
// changed copy still knows its uploaded counterpart.
MemorialTrack MemorialTrack::copyWith(Instant updatedAt) const {
    MemorialTrack out = *this;
    out.updatedAtUtc = updatedAt;
    out.dirty = true;
    return out;
}

Json MemorialTrack::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["title"] = title;
    Json points = Json::array();
    for (const MemorialTrackPoint& p : track) {
        points.push_back(p.toJson());
    }
    out["track"] = std::move(points);
    Json marks = Json::array();
    for (const MemorialTrackWaypoint& w : waypoints) {
        marks.push_back(w.toJson());
    }
    out["waypoints"] = std::move(marks);
    out["createdAt"] = formatIsoUtc(createdAtUtc);
    out["updatedAt"] = formatIsoUtc(updatedAtUtc);
    if (metrics) {
        out["metrics"] = *metrics;
    }
    if (serverId) {
        out["serverId"] = *serverId;
    }
    out["dirty"] = dirty;
    return out;
}

MemorialTrack MemorialTrack::fromJson(const Json& json, const Clock& clock) {
    json::requireObject(json, "a memorial track");
    const LocalZone& zone = clock.localZone();
    // Read once, so a track that lacks both instants gets the same value twice.
    const Instant now = clock.nowUtc();
    MemorialTrack out;
    out.id = json::requireString(json, "id");
    out.title = json::optionalString(json, "title").value_or("");
    out.track = readList<MemorialTrackPoint>(
        json, "track", [&zone](const Json& e) { return MemorialTrackPoint::fromJson(e, zone); });
    out.waypoints = readList<MemorialTrackWaypoint>(
        json, "waypoints", [](const Json& e) { return MemorialTrackWaypoint::fromJson(e); });
    out.createdAtUtc = trackInstant(json, "createdAt", zone, now);
    // The fallback is now and not the creation instant, so a track with an old "createdAt" and no
    // "updatedAt" counts as updated at the moment of reading.
    out.updatedAtUtc = trackInstant(json, "updatedAt", zone, now);
    // The pointer refers into the parsed input, so the object is copied to outlive it.
    if (const Json* metrics = json::optionalObject(json, "metrics")) {
        out.metrics = *metrics;
    }
    out.serverId = json::optionalString(json, "serverId");
    out.dirty = json::optionalBool(json, "dirty").value_or(false);
    return out;
}

// The order of the tests decides the answer: a track with a blank title and one point gives
// "title_required", and "track_too_short" appears only once the title is filled in.
std::optional<std::string> memorialTrackSaveError(const MemorialTrack& track) {
    if (isBlank(track.title)) {
        return "title_required";
    }
    if (track.track.size() < 2) {
        return "track_too_short";
    }
    // Waypoints are counted on their own; the points of the line do not make up for them.
    if (track.waypoints.size() < 2) {
        return "waypoints_min_2";
    }
    return std::nullopt;
}

}  // namespace korvalt
