#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/time.h"
#include "core/models/gps_trust_level.h"

namespace korvalt {

// The display colour (0xAARRGGBB) of a trust level: green, amber, red, blue-grey.
std::uint32_t trustColor(GpsTrustLevel level);

// The current GPS trust of a field session.
struct GpsTrustSample {
    GpsTrustLevel level = GpsTrustLevel::lost;
    std::optional<double> accuracyM;  // of the last fix
    Duration age{};                   // since the last fix
    bool flag = false;
    std::string reason;

    // Used until a live position source supplies a sample; the desktop has none.
    static GpsTrustSample initial();

    bool operator==(const GpsTrustSample&) const = default;
};

}  // namespace korvalt
