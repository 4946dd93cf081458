/*
 * Converts single course marks to and from JSON. Optional fields are written only when set, while
 * the reader fills a fresh object and raises on mistyped keys. Both ways of reading a control
 * share one helper and differ only in whether it looks at the pixel.
 */
#include "core/kvt/kvt_entity.h"

#include "base/iso8601.h"
#include "core/kvt/kvt_json_read.h"
#include "core/models/track_point.h"

namespace korvalt {

Json KvtEntity::toJson() const {
    Json out = Json::object();
    out["gps"] = gps.toJson();
    if (pixel) {
        out["pixel"] = pixel->toJson();
    }
    // Written even when false: were it left out, fromJson would take a plausible position computed
    // from the pixel as a fixed one.
    out["gpsFixedFromGpsMode"] = gpsFixedFromGpsMode;
    if (gpsTrustLevel) {
        out["gpsTrustLevel"] = std::string(enumName(*gpsTrustLevel));
    }
    if (accuracyM) {
        out["accuracyM"] = *accuracyM;
    }
    return out;
}

KvtEntity KvtEntity::fromJson(const Json& json) {
    json::requireObject(json, "a course mark");
    KvtEntity out;
    out.gps = GpsPoint::fromJson(kvtjson::requireObjectAt(json, "gps"));
    if (const Json* pixel = json::optionalObject(json, "pixel")) {
        out.pixel = Pixel::fromJson(*pixel);
    }
    // Needs out.gps already read, as the fallback asks it. A stored false is kept even for a
    // plausible position.
    out.gpsFixedFromGpsMode =
        json::optionalBool(json, "gpsFixedFromGpsMode").value_or(out.gps.isPlausible());
    const auto trust = json.find("gpsTrustLevel");
    if (trust != json.end()) {
        out.gpsTrustLevel = gpsTrustLevelFromJson(*trust);
    }
    out.accuracyM = json::optionalDouble(json, "accuracyM");
    return out;
}

Json KvtControl::toJson() const {
    Json out = Json::object();
    out["seq"] = seq;
    out["gps"] = gps.toJson();
    if (pixel) {
        out["pixel"] = pixel->toJson();
    }
    if (kpNumber) {
        out["kpNumber"] = *kpNumber;
    }
    if (labelAngleRad) {
        out["labelAngleRad"] = *labelAngleRad;
    }
    if (punchAt) {
        // Written in UTC; the reader's `zone` matters only for text that names no zone.
        out["punchAt"] = formatIsoUtc(*punchAt);
    }
    return out;
}

namespace {

// Everything of a control but its pixel, in the order the keys are read.
KvtControl readControl(const Json& json, const LocalZone& zone, bool withPixel) {
    json::requireObject(json, "a course control");
    KvtControl out;
    // With several bad keys, the first in this order decides the error thrown.
    out.seq = json::requireInteger<int>(json, "seq");
    out.gps = GpsPoint::fromJson(kvtjson::requireObjectAt(json, "gps"));
    // When this is skipped, not even a mistyped pixel raises an error.
    if (withPixel) {
        if (const Json* pixel = json::optionalObject(json, "pixel")) {
            out.pixel = Pixel::fromJson(*pixel);
        }
    }
    out.kpNumber = json::optionalInteger<int>(json, "kpNumber");
    out.labelAngleRad = json::optionalDouble(json, "labelAngleRad");
    out.punchAt = json::optionalInstant(json, "punchAt", zone);
    return out;
}

}  // namespace

KvtControl KvtControl::fromJson(const Json& json, const LocalZone& zone) {
    return readControl(json, zone, true);
}

KvtControl KvtControl::fromGpsOnlyJson(const Json& json, const LocalZone& zone) {
    return readControl(json, zone, false);
}

}  // namespace korvalt
