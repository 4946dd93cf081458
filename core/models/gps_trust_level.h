#pragma once

#include <array>
#include <string_view>

#include "base/enum_names.h"

namespace korvalt {

// How far a GPS fix, or a mark placed from one, can be trusted; best first.
enum class GpsTrustLevel { ok, weak, bad, lost };

template <>
struct EnumTraits<GpsTrustLevel> {
    static constexpr std::string_view typeName = "GpsTrustLevel";
    static constexpr std::array<std::string_view, 4> names{"ok", "weak", "bad", "lost"};
};

}  // namespace korvalt
