#include "app/scenario/memorial_track_projection.h"

#include <cmath>
#include <numbers>

namespace korvalt {

namespace {

constexpr double kEarthRadiusM = 6371000.0;
constexpr double kDegToRad = std::numbers::pi / 180.0;

}  // namespace

std::optional<std::vector<Pixel>> projectTrackWithBinds(const std::vector<WaypointBind>& binds,
                                                        const std::vector<GpsPoint>& points) {
    if (binds.size() < 2 || points.empty()) {
        return std::nullopt;
    }
    const WaypointBind& b0 = binds[0];
    const double cosLat = std::cos(b0.gps.lat * kDegToRad);
    const auto east = [&](const GpsPoint& p) {
        return (p.lon - b0.gps.lon) * kDegToRad * kEarthRadiusM * cosLat;
    };
    const auto north = [&](const GpsPoint& p) {
        return (p.lat - b0.gps.lat) * kDegToRad * kEarthRadiusM;
    };

    for (std::size_t i = 1; i < binds.size(); ++i) {
        const WaypointBind& b1 = binds[i];
        const double bigE = east(b1.gps);
        const double bigN = north(b1.gps);
        const double h = std::hypot(bigE, bigN);
        const double dx = b1.pixel.x - b0.pixel.x;
        const double dy = b1.pixel.y - b0.pixel.y;
        const double l = std::hypot(dx, dy);
        // Written as negations so that NaN input is passed over as well.
        if (!(h >= 0.001) || !(l >= 1e-6)) {
            continue;
        }
        const double scale = l / h;
        // The pixel direction is taken with y pointing up: north is up on the map.
        const double theta = std::atan2(-dy, dx) - std::atan2(bigN, bigE);
        const double c = std::cos(theta);
        const double s = std::sin(theta);

        std::vector<Pixel> out;
        out.reserve(points.size());
        for (const auto& p : points) {
            const double e = east(p);
            const double n = north(p);
            out.push_back(
                {b0.pixel.x + scale * (e * c - n * s), b0.pixel.y - scale * (e * s + n * c)});
        }
        return out;
    }
    return std::nullopt;
}

}  // namespace korvalt
