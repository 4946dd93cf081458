/*
 * Computes the great-circle distance in metres between two points given in degrees, on a spherical
 * Earth.
 */
#include "activity_files/geo_math.h"

#include <cmath>
#include <numbers>

namespace korvalt {

double haversineMeters(const GeoPoint& a, const GeoPoint& b) {
    constexpr double kEarthRadiusM = 6371000.0;
    constexpr double kRad = std::numbers::pi / 180.0;
    const double latA = a.lat * kRad;
    const double latB = b.lat * kRad;
    const double sinDLat = std::sin((latB - latA) / 2.0);
    // Needs no wrap at the date line: 179 and -179 differ by 358 degrees, yet the squared sine
    // equals that for 2.
    const double sinDLon = std::sin((b.lon - a.lon) * kRad / 2.0);
    const double h = sinDLat * sinDLat + std::cos(latA) * std::cos(latB) * sinDLon * sinDLon;
    return 2.0 * std::atan2(std::sqrt(h), std::sqrt(1.0 - h)) * kEarthRadiusM;
}

}  // namespace korvalt
