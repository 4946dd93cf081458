#pragma once

#include <cmath>
#include <cstddef>
#include <functional>

#include "base/json.h"

namespace korvalt {

// A position on the map image in image pixels: origin top-left, x right, y down.
struct Pixel {
    double x = 0.0;
    double y = 0.0;

    Pixel operator-(const Pixel& other) const { return {x - other.x, y - other.y}; }
    // Floating-point equality: 0.0 equals -0.0, NaN never equals anything.
    bool operator==(const Pixel& other) const { return x == other.x && y == other.y; }

    Json toJson() const;
    // TypeError when "x" or "y" is missing, null or not a number.
    static Pixel fromJson(const Json& json);
};

// Both coordinates are finite numbers.
inline bool isFinitePixel(const Pixel& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

struct PixelHash {
    std::size_t operator()(const Pixel& p) const noexcept;
};

}  // namespace korvalt

template <>
struct std::hash<korvalt::Pixel> : korvalt::PixelHash {};
