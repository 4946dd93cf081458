#include "core/models/track_point.h"

#include <cmath>
#include <string_view>

#include "base/iso8601.h"
#include "core/geo/haversine.h"

namespace korvalt {

Json TrackPoint::toJson() const {
    Json j = Json::object();
    j["lat"] = lat;
    j["lon"] = lon;
    j["t"] = formatIsoUtc(t);
    if (trustLevel) {
        j["trustLevel"] = enumStoredName(*trustLevel);
    }
    if (accuracyM) {
        j["accuracyM"] = *accuracyM;
    }
    return j;
}

bool TrackPoint::countJsonText(JsonTextCount& count) const {
    if (!std::isfinite(lat) || !std::isfinite(lon) || (accuracyM && !std::isfinite(*accuracyM))) {
        return false;
    }
    constexpr std::string_view kFrame = R"({"lat":,"lon":,"t":})";
    count.bytes += kFrame.size() + jsonNumberTextBytes(lat) + jsonNumberTextBytes(lon) +
                   isoUtcTextBytes(t) + 2;
    count.values += 4;
    if (trustLevel) {
        constexpr std::string_view kKey = R"(,"trustLevel":)";
        count.bytes += kKey.size() + jsonStringTextBytes(enumStoredName(*trustLevel));
        ++count.values;
    }
    if (accuracyM) {
        constexpr std::string_view kKey = R"(,"accuracyM":)";
        count.bytes += kKey.size() + jsonNumberTextBytes(*accuracyM);
        ++count.values;
    }
    return true;
}

bool TrackPoint::appendJsonText(std::string& out) const {
    if (!std::isfinite(lat) || !std::isfinite(lon) || (accuracyM && !std::isfinite(*accuracyM))) {
        return false;
    }
    out += R"({"lat":)";
    appendJsonNumber(out, lat);
    out += R"(,"lon":)";
    appendJsonNumber(out, lon);
    // The time's text is digits and "-:.TZ", which need no escape.
    out += R"(,"t":")";
    appendIsoUtc(out, t);
    out += '"';
    if (trustLevel) {
        out += R"(,"trustLevel":)";
        appendJsonString(out, enumStoredName(*trustLevel));
    }
    if (accuracyM) {
        out += R"(,"accuracyM":)";
        appendJsonNumber(out, *accuracyM);
    }
    out += '}';
    return true;
}

TrackPoint TrackPoint::fromJson(const Json& json, const LocalZone& zone) {
    TrackPoint p;
    p.lat = json::requireDouble(json, "lat");
    p.lon = json::requireDouble(json, "lon");
    p.t = json::requireInstant(json, "t", zone);
    const auto it = json.find("trustLevel");
    if (it != json.end()) {
        p.trustLevel = gpsTrustLevelFromJson(*it);
    }
    p.accuracyM = json::optionalDouble(json, "accuracyM");
    return p;
}

std::optional<GpsTrustLevel> gpsTrustLevelFromJson(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return enumFromStoredName<GpsTrustLevel>(value.get_ref<const std::string&>());
}

double gpsPathLengthM(std::span<const TrackPoint> points) {
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        total += haversineM(points[i - 1].gps(), points[i].gps());
    }
    return total;
}

}  // namespace korvalt
