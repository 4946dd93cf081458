#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/scenario/cube_def.h"
#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_engine.h"

namespace korvalt {

// What the Next button does with the engine's choices: with none or one there is nothing to ask,
// so the answer is known at once; with two or more the picker sheet asks.
struct NextPickerPlan {
    bool needsSheet = false;
    // The answer when no sheet is needed: the only choice, or none.
    std::optional<ScenarioNextChoice> immediate;
};
NextPickerPlan planNextPicker(const std::vector<ScenarioNextChoice>& choices);

// The texts of a picker sheet: an optional heading over one row per entry, in the given order.
struct PickerSheetTexts {
    std::optional<std::string> heading;
    std::vector<std::string> rows;
};

// The Next picker's texts: the parallel-branch heading and each choice's label.
PickerSheetTexts nextPickerTexts(const std::vector<ScenarioNextChoice>& choices,
                                 const ScenarioCopy& copy);

// The cube picker's texts: the prompt, when given, and each cube's title (the bare text key
// when the table has no title for it).
PickerSheetTexts cubePickerTexts(const std::vector<CubeDef>& cubes, const ScenarioCopy& copy,
                                 const std::optional<std::string>& prompt);

}  // namespace korvalt
