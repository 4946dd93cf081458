#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace korvalt {

struct DialPoint {
    double x = 0;
    double y = 0;
    bool operator==(const DialPoint&) const = default;
};

// The dial's colours (0xAARRGGBB).
inline constexpr std::uint32_t kDialFaceColor = 0xFFFFFFFF;
inline constexpr std::uint32_t kDialNorthColor = 0xFFD32F2F;
inline constexpr std::uint32_t kDialSouthColor = 0xFFBDBDBD;
inline constexpr std::uint32_t kDialSouthOutlineColor = 0xFF000000;
inline constexpr std::uint32_t kDialInkColor = 0xDD000000;  // black at 87 %: centre and arrow
inline constexpr double kDialRingWidth = 2;
inline constexpr double kDialSouthOutlineWidth = 0.7;

// What the compass dial draws on a square of side `size`, everything in the square's pixels and
// already turned: the needle by the heading, the map-north arrow by its own angle, both
// clockwise about the centre.
struct CompassDialGeometry {
    double size = 0;
    DialPoint centre;
    double needleLength = 0;     // R = size / 2 − 0.5
    double needleHalfWidth = 0;  // b = 0.22 R
    double dotRadius = 0;        // 0.035 size
    // Tip, then the two base corners left and right of the centre (before turning).
    std::array<DialPoint, 3> north{};
    std::array<DialPoint, 3> south{};
    // Tip, left shoulder, centre, right shoulder; none without a map-north angle.
    std::optional<std::array<DialPoint, 4>> mapNorthArrow;
    double arrowLength = 0;  // L = size / 2 − 3.5
};

// `headingDeg` none draws the needle at 0.
CompassDialGeometry compassDialGeometry(double size, std::optional<double> headingDeg,
                                        std::optional<double> mapNorthDeg);

}  // namespace korvalt
