#pragma once

#include <cstddef>
#include <functional>

#include "base/json.h"

namespace korvalt {

// A WGS84 position in degrees. (0, 0) stands for no position.
struct GpsPoint {
    double lat = 0.0;
    double lon = 0.0;

    bool operator==(const GpsPoint& other) const { return lat == other.lat && lon == other.lon; }

    // False within 1e-9 degrees of (0, 0) on both axes, and for NaN on both axes.
    bool isPlausible() const;

    Json toJson() const;
    // TypeError when "lat" or "lon" is missing, null or not a number.
    static GpsPoint fromJson(const Json& json);
};

struct GpsPointHash {
    std::size_t operator()(const GpsPoint& p) const noexcept;
};

}  // namespace korvalt

template <>
struct std::hash<korvalt::GpsPoint> : korvalt::GpsPointHash {};
