#pragma once

#include <cstddef>
#include <functional>

#include "core/geo/pixel.h"

namespace korvalt {

// A cell of the integer pixel grid, x right and y down like Pixel.
struct GridPixel {
    int x = 0;
    int y = 0;

    GridPixel operator+(const GridPixel& other) const { return {x + other.x, y + other.y}; }
    bool operator==(const GridPixel& other) const = default;
    Pixel asPixel() const { return {static_cast<double>(x), static_cast<double>(y)}; }
};

struct GridPixelHash {
    std::size_t operator()(const GridPixel& p) const noexcept {
        const std::size_t hx = std::hash<int>{}(p.x);
        return hx ^ (std::hash<int>{}(p.y) + 0x9e3779b97f4a7c15ULL + (hx << 6) + (hx >> 2));
    }
};

}  // namespace korvalt

template <>
struct std::hash<korvalt::GridPixel> : korvalt::GridPixelHash {};
