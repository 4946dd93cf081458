/*
 * Converts a pixel to and from a JSON object with "x" and "y", and hashes it consistently with its
 * equality.
 */
#include "core/geo/pixel.h"

namespace korvalt {

Json Pixel::toJson() const {
    Json j = Json::object();
    j["x"] = x;
    j["y"] = y;
    return j;
}

Pixel Pixel::fromJson(const Json& json) {
    return {json::requireDouble(json, "x"), json::requireDouble(json, "y")};
}

std::size_t PixelHash::operator()(const Pixel& p) const noexcept {
    // -0.0 equals 0.0, so both must hash alike: adding 0.0 turns -0.0 into +0.0.
    const std::size_t hx = std::hash<double>{}(p.x + 0.0);
    const std::size_t hy = std::hash<double>{}(p.y + 0.0);
    // Shifting one hash makes the mix depend on coordinate order.
    return hx ^ (hy + 0x9e3779b97f4a7c15ULL + (hx << 6) + (hx >> 2));
}

}  // namespace korvalt
