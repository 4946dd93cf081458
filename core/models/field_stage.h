#pragma once

#include <array>
#include <string_view>

#include "base/enum_names.h"

namespace korvalt {

// The stages of the field screen, in the order the user meets them.
enum class FieldStage { map, mode, course, params, track, play };

template <>
struct EnumTraits<FieldStage> {
    static constexpr std::string_view typeName = "FieldStage";
    static constexpr std::array<std::string_view, 6> names{"map",    "mode",  "course",
                                                           "params", "track", "play"};
};

}  // namespace korvalt
