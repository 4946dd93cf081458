#pragma once

#include <array>
#include <string_view>

#include "base/enum_names.h"

namespace korvalt {

// Sport of an activity; the import stores the value's name.
enum class Sport { unknown, running, cycling, swimming, hiking, walking, other };

template <>
struct EnumTraits<Sport> {
    static constexpr std::string_view typeName = "Sport";
    static constexpr std::array<std::string_view, 7> names{
        "unknown", "running", "cycling", "swimming", "hiking", "walking", "other"};
};

// Swim stroke; FIT stroke numbers 0 to 6 map onto these values in this order.
enum class SwimStroke { freestyle, backstroke, breaststroke, butterfly, drill, mixed, im };

template <>
struct EnumTraits<SwimStroke> {
    static constexpr std::string_view typeName = "SwimStroke";
    static constexpr std::array<std::string_view, 7> names{
        "freestyle", "backstroke", "breaststroke", "butterfly", "drill", "mixed", "im"};
};

}  // namespace korvalt
