/*
 * Converts between GPS degrees and local metres on one spherical earth, and measures great-circle
 * distances, which the path length sums pair by pair.
 */
#include "core/geo/haversine.h"

#include <algorithm>
#include <cmath>

namespace korvalt {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;
}  // namespace

EnuMeters toEnu(const GpsPoint& point, const GpsPoint& reference) {
    // One degree of latitude is about 111.19 km; at reference latitude 60 a degree of longitude is
    // half that, as the cosine is 0.5.
    return {(point.lon - reference.lon) * kDegToRad * std::cos(reference.lat * kDegToRad) *
                kEarthRadiusM,
            (point.lat - reference.lat) * kDegToRad * kEarthRadiusM};
}

GpsPoint fromEnu(const EnuMeters& offset, const GpsPoint& reference) {
    // Undoes toEnu only with the same reference. The cosine shrinks towards the poles, where a
    // small east offset becomes a large change of longitude.
    return {reference.lat + offset.north / kEarthRadiusM * kRadToDeg,
            reference.lon +
                offset.east / (std::cos(reference.lat * kDegToRad) * kEarthRadiusM) * kRadToDeg};
}

double haversineM(const GpsPoint& a, const GpsPoint& b) {
    const double dPhi = (b.lat - a.lat) * kDegToRad;
    const double dLambda = (b.lon - a.lon) * kDegToRad;
    const double sinPhi = std::sin(dPhi / 2.0);
    const double sinLambda = std::sin(dLambda / 2.0);
    const double h = sinPhi * sinPhi + std::cos(a.lat * kDegToRad) * std::cos(b.lat * kDegToRad) *
                                           sinLambda * sinLambda;
    // Rounding can push h just past 1 for near-antipodal points, where asin would give NaN.
    return std::asin(std::sqrt(std::clamp(h, 0.0, 1.0))) * (2.0 * kEarthRadiusM);
}

double gpsPathLengthM(std::span<const GpsPoint> points) {
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        total += haversineM(points[i - 1], points[i]);
    }
    return total;
}

}  // namespace korvalt
