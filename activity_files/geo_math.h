#pragma once

#include "activity_files/models/geo_point.h"

namespace korvalt {

// Great-circle distance in metres, earth radius 6,371,000 m.
double haversineMeters(const GeoPoint& a, const GeoPoint& b);

}  // namespace korvalt
