#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/enum_names.h"

namespace korvalt {

// mapPlan: a route planned or drawn on the map; gpsFact: a run recorded by GPS.
enum class WorkMode { mapPlan, gpsFact };

template <>
struct EnumTraits<WorkMode> {
    static constexpr std::string_view typeName = "WorkMode";
    static constexpr std::array<std::string_view, 2> names{"mapPlan", "gpsFact"};
};

// Both modes in declaration order: the order in which per-mode containers are walked.
inline constexpr std::array<WorkMode, 2> kWorkModes{WorkMode::mapPlan, WorkMode::gpsFact};

struct WorkModeX {
    // Reads a stored work mode. Besides the value names, older files and the scenario catalogue
    // use "gps" for gpsFact and "demo" or "own" for mapPlan. Matching is case-sensitive.
    static std::optional<WorkMode> parseStored(std::optional<std::string_view> text);
};

}  // namespace korvalt
