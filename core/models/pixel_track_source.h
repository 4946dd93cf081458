#pragma once

#include <array>
#include <string_view>

#include "base/enum_names.h"

namespace korvalt {

// Where a pixel track came from: projected GPS fixes, the random-walk leg generator, or a path
// drawn by hand.
enum class PixelTrackSource { gps, brownianA, manualB };

template <>
struct EnumTraits<PixelTrackSource> {
    static constexpr std::string_view typeName = "PixelTrackSource";
    static constexpr std::array<std::string_view, 3> names{"gps", "brownianA", "manualB"};
};

}  // namespace korvalt
