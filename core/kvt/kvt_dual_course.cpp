/*
 * Writes and reads the two sides of a stored course as JSON, and builds them from flat marks. The
 * dual course leaves each side to the side's own functions and passes the zone down to the
 * controls. Controls without a pixel are read but not written, so a side may change over a round
 * trip.
 */
#include "core/kvt/kvt_dual_course.h"

#include <algorithm>

#include "core/kvt/kvt_json_read.h"

namespace korvalt {

Json KvtCourseSide::toJson() const {
    Json out = Json::object();
    if (start) {
        out["start"] = start->toJson();
    }
    if (finish) {
        out["finish"] = finish->toJson();
    }
    Json list = Json::array();
    for (const KvtControl& control : controls) {
        if (control.pixel) {
            list.push_back(control.toJson());
        }
    }
    if (!list.empty()) {
        out["controls"] = std::move(list);
    }
    return out;
}

// Has to mirror the conditions in toJson: a mark written there but not counted here could make the
// dual course drop the whole side.
bool KvtCourseSide::writesNothing() const {
    return !start && !finish &&
           std::none_of(controls.begin(), controls.end(),
                        [](const KvtControl& c) { return c.pixel.has_value(); });
}

KvtCourseSide KvtCourseSide::fromJson(const Json& json, const LocalZone& zone) {
    KvtCourseSide out;
    if (json.is_null()) {
        return out;
    }
    json::requireObject(json, "a course side");
    if (const Json* start = json::optionalObject(json, "start")) {
        out.start = KvtEntity::fromJson(*start);
    }
    if (const Json* finish = json::optionalObject(json, "finish")) {
        out.finish = KvtEntity::fromJson(*finish);
    }
    if (const Json* controls = kvtjson::optionalObjectList(json, "controls")) {
        out.controls.reserve(controls->size());
        for (const Json& control : *controls) {
            out.controls.push_back(KvtControl::fromJson(control, zone));
        }
    }
    return out;
}

KvtDualCourse KvtDualCourse::fromFlatV1(const std::vector<KvtControl>& controls,
                                        const std::optional<KvtEntity>& finish,
                                        const std::optional<KvtEntity>& start) {
    KvtDualCourse out;
    // Members go in the order start, finish, controls, the reverse of the parameters; start and
    // finish share a type, so swapping them would still compile.
    out.gps = KvtCourseSide{start, finish, controls};
    if (start && start->pixel) {
        out.pixel.start = start;
    }
    if (finish && finish->pixel) {
        out.pixel.finish = finish;
    }
    for (const KvtControl& control : controls) {
        if (control.pixel) {
            // The control keeps its seq: of controls 1, 2 and 3 with no pixel on 2, the pixel side
            // holds 1 and 3.
            out.pixel.controls.push_back(control);
        }
    }
    return out;
}

Json KvtDualCourse::toJson() const {
    Json out = Json::object();
    // isEmpty would not do here: a side holding only controls without a pixel is not empty, yet
    // would be written as {}.
    if (!gps.writesNothing()) {
        out["gps"] = gps.toJson();
    }
    if (!pixel.writesNothing()) {
        out["pixel"] = pixel.toJson();
    }
    return out;
}

KvtDualCourse KvtDualCourse::fromJson(const Json& json, const LocalZone& zone) {
    KvtDualCourse out;
    if (!json.is_object()) {
        return out;
    }
    if (const Json* gps = kvtjson::lenientObject(json, "gps")) {
        out.gps = KvtCourseSide::fromJson(*gps, zone);
    }
    if (const Json* pixel = kvtjson::lenientObject(json, "pixel")) {
        out.pixel = KvtCourseSide::fromJson(*pixel, zone);
    }
    return out;
}

}  // namespace korvalt
