#pragma once

#include <array>
#include <string_view>

#include "base/enum_names.h"

namespace korvalt {

// sequential: a find counts only for the next pending landmark; any: for the landmark aimed at.
enum class LandmarkHuntOrder { sequential, any };

template <>
struct EnumTraits<LandmarkHuntOrder> {
    static constexpr std::string_view typeName = "LandmarkHuntOrder";
    static constexpr std::array<std::string_view, 2> names{"sequential", "any"};
};

}  // namespace korvalt
