/*
 * Turns a work mode's course timing and pixel track into JSON and back. KvtModeData hands each
 * half to KvtParams and KvtTrack, which in turn handle their controls and points one by one. A
 * track's points can be built at once or left to JsonLazyLists, which is given three callbacks to
 * build, count or append a single point. Those three must describe the same text. On reading,
 * absent timing values fall back to defaults, while a point must carry all its numbers.
 */
#include "core/kvt/kvt_mode_data.h"

#include <cmath>
#include <string_view>

#include "base/json_text_count.h"
#include "core/kvt/kvt_json_read.h"
#include "core/kvt/kvt_json_write.h"

namespace korvalt {

// Compares numbers exactly, with no tolerance, so a track holding a NaN is not even equal to
// itself. The sizes are compared first, which keeps the index into the other track in range.
bool KvtTrack::operator==(const KvtTrack& other) const {
    if (source != other.source || points.size() != other.points.size()) {
        return false;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PixelTrackPoint& a = points[i];
        const PixelTrackPoint& b = other.points[i];
        if (a.x != b.x || a.y != b.y || a.tSec != b.tSec) {
            return false;
        }
    }
    return true;
}

namespace {

// The key names and their order are spelled out again as literal text in countPointJson and
// appendPointJson; change all three together.
Json pointJson(const PixelTrackPoint& p) {
    Json point = kvtjson::objectWithCapacity(3);
    point["x"] = p.x;
    point["y"] = p.y;
    point["tSec"] = p.tSec;
    return point;
}

// The text of pointJson(p) on one line; false when a number is not finite.
bool countPointJson(const PixelTrackPoint& p, JsonTextCount& count) {
    // Checked before the count is touched, so a refused point adds nothing to it.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.tSec)) {
        return false;
    }
    // The frame is 19 bytes, the point's text without its numbers. With x 1.5, y 2.5 and tSec 0.5,
    // three bytes each, the point adds 28.
    constexpr std::string_view kFrame = R"({"x":,"y":,"tSec":})";
    count.bytes += kFrame.size() + jsonNumberTextBytes(p.x) + jsonNumberTextBytes(p.y) +
                   jsonNumberTextBytes(p.tSec);
    // The object itself and its three numbers; member names are not values.
    count.values += 4;
    return true;
}

// Appends the text of pointJson(p) on one line; false when a number is not finite.
bool appendPointJson(const PixelTrackPoint& p, std::string& out) {
    // Tested before the first append, so a refused point leaves no half-written object in the
    // text.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.tSec)) {
        return false;
    }
    out += R"({"x":)";
    appendJsonNumber(out, p.x);
    out += R"(,"y":)";
    appendJsonNumber(out, p.y);
    out += R"(,"tSec":)";
    appendJsonNumber(out, p.tSec);
    out += '}';
    return true;
}

}  // namespace

Json KvtTrack::toJson(JsonLazyLists* lazy) const {
    Json list;
    if (lazy != nullptr) {
        // The callbacks hold this track's address and read its points when called, so the track
        // must stay alive, unmoved and unchanged until the lazy lists have been used.
        list = lazy->add(
            points.size(), [this](std::size_t i) { return pointJson(points[i]); },
            [this](std::size_t i, JsonTextCount& count) {
                return countPointJson(points[i], count);
            },
            [this](std::size_t i, std::string& out) { return appendPointJson(points[i], out); });
    } else {
        list = kvtjson::arrayWithCapacity(points.size());
        for (const PixelTrackPoint& p : points) {
            list.push_back(pointJson(p));
        }
    }
    Json out = Json::object();
    out["source"] = std::string(enumName(source));
    out["points"] = std::move(list);
    return out;
}

KvtTrack KvtTrack::fromJson(const Json& json) {
    json::requireObject(json, "a track");
    KvtTrack out;
    if (const auto source = json::optionalString(json, "source")) {
        out.source = enumFromName<PixelTrackSource>(*source).value_or(PixelTrackSource::manualB);
    }
    if (const Json* points = json::optionalArray(json, "points")) {
        out.points.reserve(points->size());
        for (const Json& p : *points) {
            out.points.push_back(pointFromJson(p));
        }
    }
    return out;
}

PixelTrackPoint KvtTrack::pointFromJson(const Json& json) {
    // Filled by position, so the order must match the fields of PixelTrackPoint. Braces evaluate
    // left to right, so a bad "x" is reported before a bad "y".
    return {json::requireDouble(json, "x"), json::requireDouble(json, "y"),
            json::requireDouble(json, "tSec")};
}

Json KvtKpParam::toJson() const {
    Json out = Json::object();
    // An unset number or time is left out instead of written as null, and reads back as unset.
    if (number) {
        out["number"] = *number;
    }
    if (at) {
        out["atSec"] = toSeconds(*at);
    }
    out["lpPercent"] = lpPercent;
    return out;
}

KvtKpParam KvtKpParam::fromJson(const Json& json) {
    json::requireObject(json, "a control's timing");
    KvtKpParam out;
    out.number = json::optionalInteger<int>(json, "number");
    out.at = json::optionalSeconds(json, "atSec");
    // Repeats the member's default from the header; keep the two equal.
    out.lpPercent = json::optionalDouble(json, "lpPercent").value_or(20.0);
    return out;
}

Json KvtParams::toJson() const {
    Json out = Json::object();
    out["distanceKm"] = distanceKm;
    if (startClock) {
        out["startClockSec"] = toSeconds(*startClock);
    }
    if (finishAt) {
        out["finishAtSec"] = toSeconds(*finishAt);
    }
    out["finishLp"] = finishLp;
    // Starts as an array so that a course without controls writes [] and not null.
    Json list = Json::array();
    for (const KvtKpParam& control : controls) {
        list.push_back(control.toJson());
    }
    out["controls"] = std::move(list);
    return out;
}

KvtParams KvtParams::fromJson(const Json& json) {
    json::requireObject(json, "course timing");
    KvtParams out;
    out.distanceKm = json::optionalDouble(json, "distanceKm").value_or(5.0);
    out.startClock = json::optionalSeconds(json, "startClockSec");
    out.finishAt = json::optionalSeconds(json, "finishAtSec");
    out.finishLp = json::optionalDouble(json, "finishLp").value_or(20.0);
    // Every element has been checked to be an object before the first control is converted.
    if (const Json* controls = kvtjson::optionalObjectList(json, "controls")) {
        out.controls.reserve(controls->size());
        for (const Json& control : *controls) {
            out.controls.push_back(KvtKpParam::fromJson(control));
        }
    }
    return out;
}

Json KvtModeData::toJson(JsonLazyLists* lazy) const {
    Json out = Json::object();
    out["params"] = params.toJson();
    out["track"] = track.toJson(lazy);
    return out;
}

KvtModeData KvtModeData::fromJson(const Json& json) {
    json::requireObject(json, "a work mode's data");
    // Stands in for a missing half, so both readers apply their own defaults: 5 km, no controls,
    // and a manualB track without points.
    static const Json kEmptyObject = Json::object();
    const Json* params = json::optionalObject(json, "params");
    const Json* track = json::optionalObject(json, "track");
    return {KvtParams::fromJson(params != nullptr ? *params : kEmptyObject),
            KvtTrack::fromJson(track != nullptr ? *track : kEmptyObject)};
}

}  // namespace korvalt
