#pragma once

#include <optional>
#include <string_view>

#include "models/work_mode.h"

namespace korvalt {

struct WorkModeX {
    // Reads a stored work mode. Besides the value names, older files and the scenario catalogue
    // use "gps" for gpsFact and "demo" or "own" for mapPlan. Matching is case-sensitive.
    static std::optional<WorkMode> parseStored(std::optional<std::string_view> text);
};

}  // namespace korvalt
