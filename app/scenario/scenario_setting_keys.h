#pragma once

#include <string_view>

namespace korvalt {

// The preferences keys owned by the scenario layer: the only place they are spelled. The
// services layer's list of every key (app/services/settings_keys.h) names these constants.
inline constexpr std::string_view kScenarioProgressKey = "scenario_progress_v1";
inline constexpr std::string_view kScenarioHelpLangKey = "scenario_help_lang";
inline constexpr std::string_view kScenarioHandoffKey = "scenario_handoff_v1";
inline constexpr std::string_view kMemoryRecallRadiusPxKey = "memory_recall_radius_px";

}  // namespace korvalt
