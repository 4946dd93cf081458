#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/cube_def.h"
#include "app/scenario/scenario_def.h"
#include "app/scenario/scenario_registry.h"
#include "base/enum_names.h"

namespace korvalt {

// What the user wants to train, in the order the hub offers it.
enum class HubIntent {
    tests,
    homeMaps,
    fieldWithMap,
    navNoMap,
    constructor,
    showPlayCurrent,
    showPlayCompetition
};

template <>
struct EnumTraits<HubIntent> {
    static constexpr std::string_view typeName = "HubIntent";
    static constexpr std::array<std::string_view, 7> names{
        "tests",       "homeMaps",        "fieldWithMap",       "navNoMap",
        "constructor", "showPlayCurrent", "showPlayCompetition"};
};

inline constexpr std::array<HubIntent, 7> kHubIntents{HubIntent::tests,
                                                      HubIntent::homeMaps,
                                                      HubIntent::fieldWithMap,
                                                      HubIntent::navNoMap,
                                                      HubIntent::constructor,
                                                      HubIntent::showPlayCurrent,
                                                      HubIntent::showPlayCompetition};

// The way into a scenario: its key is the field screen's entry key and names the scenario's
// entry cube.
enum class HubEntryMode { mapPlan, gpsFact, cognitiveTest };

template <>
struct EnumTraits<HubEntryMode> {
    static constexpr std::string_view typeName = "HubEntryMode";
    static constexpr std::array<std::string_view, 3> names{"mapPlan", "gpsFact", "cognitiveTest"};
};

inline std::string_view hubIntentKey(HubIntent intent) {
    return enumName(intent);
}
inline std::string_view hubEntryModeKey(HubEntryMode mode) {
    return enumName(mode);
}

HubEntryMode entryModeForIntent(HubIntent intent);

// How one scenario's route is made up, by the prefixes of its cube ids.
struct RouteFamily {
    bool hasCP = false;
    bool hasCF = false;
    bool hasCQ = false;
    // CP cubes and no CF or CQ ones.
    bool mapOnly = false;
    // At least one cube, and every id starts with "CF".
    bool pureCF = false;
};

RouteFamily classifyRoute(const ScenarioDef& scenario);

bool scenarioMatchesIntent(const ScenarioDef& scenario, HubIntent intent);

// The ids of the scenarios listed for the intent: running here (or naming no system), matching,
// and in the coach's set when one is given; sorted character by character.
std::vector<std::string> hubScenariosForIntent(const std::optional<std::set<std::string>>& coachSet,
                                               HubIntent intent, const ScenarioRegistry& registry);

// The cubes of one entry mode that run here, sorted by id.
std::vector<CubeDef> hubBrowserCubesForEntry(HubEntryMode mode, const ScenarioRegistry& registry);

// The cube browser's list: every CP, CF and CQ cube for the constructor, else those of the
// intent's entry mode.
std::vector<CubeDef> hubBrowserCubesForIntent(HubIntent intent, const ScenarioRegistry& registry);

}  // namespace korvalt
