/*
 * Maps trust levels to colours and builds the sample that stands for having no position.
 */
#include "app/services/gps_trust_colors.h"

namespace korvalt {

std::uint32_t trustColor(GpsTrustLevel level) {
    switch (level) {
        case GpsTrustLevel::ok:
            return 0xFF00E676;
        case GpsTrustLevel::weak:
            return 0xFFFFB300;
        case GpsTrustLevel::bad:
            return 0xFFE53935;
        case GpsTrustLevel::lost:
            // Leaves the switch for the grey below, which also covers a value outside the enum.
            break;
    }
    return 0xFF90A4AE;
}

GpsTrustSample GpsTrustSample::initial() {
    GpsTrustSample s;
    s.level = GpsTrustLevel::lost;
    s.age = std::chrono::seconds{86'400};
    s.flag = false;
    s.reason = "No GPS";
    return s;
}

}  // namespace korvalt
