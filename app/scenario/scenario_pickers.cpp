/*
 * Works out what a picker sheet needs: for Next choices, whether to ask at all, and for both
 * choices and cubes, the heading and rows to show. The functions keep no state and work only from
 * their arguments.
 */
#include "app/scenario/scenario_pickers.h"

namespace korvalt {

NextPickerPlan planNextPicker(const std::vector<ScenarioNextChoice>& choices) {
    NextPickerPlan plan;
    if (choices.size() >= 2) {
        plan.needsSheet = true;
    } else if (choices.size() == 1) {
        plan.immediate = choices.front();
    }
    return plan;
}

PickerSheetTexts nextPickerTexts(const std::vector<ScenarioNextChoice>& choices,
                                 const ScenarioCopy& copy) {
    PickerSheetTexts texts;
    texts.heading = copy["pick.parallel.branch"];
    texts.rows.reserve(choices.size());
    // Row i holds the label of choices[i], so a row's index also finds its choice.
    for (const ScenarioNextChoice& choice : choices) {
        texts.rows.push_back(choice.label);
    }
    return texts;
}

PickerSheetTexts cubePickerTexts(const std::vector<CubeDef>& cubes, const ScenarioCopy& copy,
                                 const std::optional<std::string>& prompt) {
    PickerSheetTexts texts;
    texts.heading = prompt;
    texts.rows.reserve(cubes.size());
    for (const CubeDef& cube : cubes) {
        texts.rows.push_back(copy.cubeTitle(cube.i18nKey));
    }
    return texts;
}

}  // namespace korvalt
