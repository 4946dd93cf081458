#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "models/geo_point.h"

namespace korvalt {

// Great-circle distance in metres, earth radius 6,371,000 m.
double haversineMeters(const GeoPoint& a, const GeoPoint& b);

// The identifier form of a free name: lower case, runs outside a-z and 0-9 become one "_",
// no "_" at either end. None when nothing is left or it begins with a digit.
std::optional<std::string> sanitizeIdentifier(std::string_view text);

}  // namespace korvalt
