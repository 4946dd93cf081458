#pragma once

#include <optional>
#include <string>
#include <vector>

#include "activity_files/models/geo_point.h"

namespace korvalt {

// One GPX route.
struct GpxRoute {
    std::optional<std::string> name{};
    std::vector<GeoPoint> points{};  // file order
    // Other descriptive child elements by local name; empty when there are none.
    TextAttributes attributes{};

    friend bool operator==(const GpxRoute&, const GpxRoute&) = default;
};

}  // namespace korvalt
