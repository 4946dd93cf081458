#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_def.h"
#include "app/scenario/scenario_registry.h"
#include "base/enum_names.h"

namespace korvalt {

// numbered: a step the hub numbers; branch: one branch of a parallel part; merge: an arrow or the
// join of a parallel part; optionalTag: reserved for the hub, the route rendering never makes it.
enum class ScenarioStepLineKind { numbered, branch, merge, optionalTag };

template <>
struct EnumTraits<ScenarioStepLineKind> {
    static constexpr std::string_view typeName = "ScenarioStepLineKind";
    static constexpr std::array<std::string_view, 4> names{"numbered", "branch", "merge",
                                                           "optionalTag"};
};

// One line of a scenario's route as the hub lists it.
struct ScenarioStepLine {
    std::string text;
    ScenarioStepLineKind kind = ScenarioStepLineKind::numbered;

    friend bool operator==(const ScenarioStepLine&, const ScenarioStepLine&) = default;
};

// The scenario's route as text lines: numbered cubes ("title · id", "? " before a cube that is not
// required), arrows between the steps of a sequence, and each parallel part as its heading, one
// line per branch and its join. Cubes the catalogue lacks give no line.
std::vector<ScenarioStepLine> buildScenarioStepLines(const ScenarioCopy& copy,
                                                     const ScenarioRegistry& registry,
                                                     const ScenarioDef& scenario);

// The route's cube ids depth first, repeated cubes repeated.
std::vector<std::string> scenarioCubeIds(const ScenarioDef& scenario);

// The number of steps of the route, a repeated cube counted each time.
int scenarioStepTotal(const ScenarioDef& scenario);

// The text the hub adds to the label of a scenario that hands its run over to the mobile build:
// some route cube runs on "android" alone.
std::optional<std::string> scenarioCrossOsExportSuffix(const ScenarioDef& scenario,
                                                       const ScenarioRegistry& registry,
                                                       const ScenarioCopy& copy);

}  // namespace korvalt
