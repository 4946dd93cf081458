#pragma once

#include <span>

#include "core/geo/gps_point.h"

namespace korvalt {

// One spherical earth for every conversion.
inline constexpr double kEarthRadiusM = 6371000.0;

// Metres east and north of a reference position on the local plane.
struct EnuMeters {
    double east = 0.0;
    double north = 0.0;
};

// Equirectangular projection about `reference`; east is scaled by the cosine of the reference
// latitude (never the point's), so fromEnu is its exact inverse.
EnuMeters toEnu(const GpsPoint& point, const GpsPoint& reference);
GpsPoint fromEnu(const EnuMeters& offset, const GpsPoint& reference);

// Great-circle distance in metres.
double haversineM(const GpsPoint& a, const GpsPoint& b);

// Sum of the distances between consecutive points; 0 for fewer than two.
double gpsPathLengthM(std::span<const GpsPoint> points);

}  // namespace korvalt
