#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvalt {

// The current scenario id for an id stored by an older package: "T0" to "T10" map by the table
// of the former catalogue, any id beginning with "S" is current already, anything else (none
// included) has no current scenario.
std::optional<std::string> migrateLegacyScenarioId(std::optional<std::string_view> id);

}  // namespace korvalt
