/*
 * Tells a real position from the (0, 0) placeholder, converts positions to and from JSON and
 * hashes them for unordered containers.
 */
#include "core/geo/gps_point.h"

#include <cmath>

namespace korvalt {

bool GpsPoint::isPlausible() const {
    return std::fabs(lat) > 1e-9 || std::fabs(lon) > 1e-9;
}

Json GpsPoint::toJson() const {
    Json j = Json::object();
    j["lat"] = lat;
    j["lon"] = lon;
    return j;
}

GpsPoint GpsPoint::fromJson(const Json& json) {
    return {json::requireDouble(json, "lat"), json::requireDouble(json, "lon")};
}

std::size_t GpsPointHash::operator()(const GpsPoint& p) const noexcept {
    // Adding 0.0 turns -0.0 into 0.0; the two compare equal, so they must hash alike.
    const std::size_t ha = std::hash<double>{}(p.lat + 0.0);
    const std::size_t hb = std::hash<double>{}(p.lon + 0.0);
    return ha ^ (hb + 0x9e3779b97f4a7c15ULL + (ha << 6) + (ha >> 2));
}

}  // namespace korvalt
