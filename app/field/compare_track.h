#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/models/pixel_track.h"

namespace korvalt {

// One competitor's run replayed beside the session's own tracks; kept only while the screen
// runs.
struct CompareTrack {
    std::uint32_t color = 0xFF000000;
    std::string id;
    std::string label;
    std::vector<PixelTrackPoint> pts;
};

}  // namespace korvalt
