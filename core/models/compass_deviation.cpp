/*
 * Writes and reads the compass deviations of a run as JSON and gives the signed angle between two
 * headings. A log converts itself through its events and hands its zone down to each one. One bad
 * event fails the whole read, so no partly filled log is returned.
 */
#include "core/models/compass_deviation.h"

#include <cmath>

#include "base/iso8601.h"

namespace korvalt {

Json CompassDeviationEvent::toJson() const {
    Json j = Json::object();
    j["t"] = formatIsoUtc(t);
    j["deg"] = deg;
    return j;
}

CompassDeviationEvent CompassDeviationEvent::fromJson(const Json& json, const LocalZone& zone) {
    json::requireObject(json, "a compass deviation event");
    CompassDeviationEvent e;
    e.t = json::requireInstant(json, "t", zone);
    e.deg = json::requireDouble(json, "deg");
    return e;
}

Json CompassDeviationLog::toJson() const {
    Json j = Json::object();
    j["thresholdDeg"] = thresholdDeg;
    Json list = Json::array();
    for (const CompassDeviationEvent& e : events) {
        list.push_back(e.toJson());
    }
    j["events"] = std::move(list);
    return j;
}

CompassDeviationLog CompassDeviationLog::fromJson(const Json& json, const LocalZone& zone) {
    json::requireObject(json, "a compass deviation log");
    CompassDeviationLog log;
    log.thresholdDeg = json::optionalDouble(json, "thresholdDeg").value_or(kDefaultThresholdDeg);
    if (const Json* list = json::optionalArray(json, "events")) {
        log.events.reserve(list->size());
        for (const Json& item : *list) {
            log.events.push_back(CompassDeviationEvent::fromJson(item, zone));
        }
    }
    return log;
}

// For headings 10 and 350 the raw difference -340 becomes 20; for 350 and 10 it is 340 and becomes
// -20. For 0 and 180, -180 is first raised to 180, which the strict comparison below leaves alone.
double CompassDeviationLog::signedDeltaDeg(double a, double b) {
    // fmod keeps the sign of the dividend; fold it onto [0, 360) first so the result does not
    // depend on which side of zero the raw difference fell.
    double d = std::fmod(a - b, 360.0);
    if (d < 0) {
        d += 360.0;
    }
    if (d > 180.0) {
        d -= 360.0;
    }
    if (d <= -180.0) {
        d += 360.0;
    }
    return d;
}

}  // namespace korvalt
