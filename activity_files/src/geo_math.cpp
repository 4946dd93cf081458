#include "geo_math.h"

#include <cmath>
#include <numbers>

#include "base/text.h"

namespace korvalt {

double haversineMeters(const GeoPoint& a, const GeoPoint& b) {
    constexpr double kEarthRadiusM = 6371000.0;
    constexpr double kRad = std::numbers::pi / 180.0;
    const double latA = a.lat * kRad;
    const double latB = b.lat * kRad;
    const double sinDLat = std::sin((latB - latA) / 2.0);
    const double sinDLon = std::sin((b.lon - a.lon) * kRad / 2.0);
    const double h = sinDLat * sinDLat + std::cos(latA) * std::cos(latB) * sinDLon * sinDLon;
    return 2.0 * std::atan2(std::sqrt(h), std::sqrt(1.0 - h)) * kEarthRadiusM;
}

std::optional<std::string> sanitizeIdentifier(std::string_view text) {
    std::string out;
    bool pendingSeparator = false;
    for (char c : trimBlanks(text)) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            // A run of other characters becomes one "_", but none at the start.
            if (pendingSeparator && !out.empty()) {
                out.push_back('_');
            }
            pendingSeparator = false;
            out.push_back(c);
        } else {
            pendingSeparator = true;
        }
    }
    if (out.empty() || (out.front() >= '0' && out.front() <= '9')) {
        return std::nullopt;
    }
    return out;
}

}  // namespace korvalt
