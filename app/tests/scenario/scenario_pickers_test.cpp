/*
 * Checks when a picker has to ask and which texts it shows, using hand-built choices, cubes and
 * copy instead of a registry and a route.
 */
#include "app/scenario/scenario_pickers.h"

#include <gtest/gtest.h>

namespace korvalt {
namespace {

// The skip choice carries no cube id, and its last field is true where cubeChoice() has false.
ScenarioNextChoice pickersSkipChoice() {
    return {std::nullopt, "Skip", true};
}
ScenarioNextChoice cubeChoice(const std::string& id) {
    return {id, "Go to " + id, false};
}

CubeDef pickerCube(const std::string& id, const std::string& key) {
    CubeDef def;
    def.id = id;
    def.i18nKey = key;
    return def;
}

TEST(NextPickerPlanTest, AsksOnlyWhenThereAreTwoOrMoreChoices) {
    const NextPickerPlan none = planNextPicker({});
    EXPECT_FALSE(none.needsSheet);
    EXPECT_EQ(none.immediate, std::nullopt);

    // A single choice comes back in immediate, so no sheet is needed; with no choice or with two,
    // immediate stays empty.
    const NextPickerPlan one = planNextPicker({cubeChoice("CP02")});
    EXPECT_FALSE(one.needsSheet);
    EXPECT_EQ(one.immediate, cubeChoice("CP02"));

    // Skipping counts as a choice, so one cube plus skip already needs the sheet.
    const NextPickerPlan two = planNextPicker({pickersSkipChoice(), cubeChoice("CP02")});
    EXPECT_TRUE(two.needsSheet);
    EXPECT_EQ(two.immediate, std::nullopt);
}

TEST(PickerTextsTest, NextChoicesKeepTheirOrderUnderTheBranchHeading) {
    const ScenarioCopy copy(
        std::vector<ScenarioCopy::Entry>{{"pick.parallel.branch", "Pick the branch"}});
    const PickerSheetTexts texts = nextPickerTexts({pickersSkipChoice(), cubeChoice("CP02")}, copy);
    EXPECT_EQ(texts.heading, "Pick the branch");
    EXPECT_EQ(texts.rows, (std::vector<std::string>{"Skip", "Go to CP02"}));
}

TEST(PickerTextsTest, CubesShowTheirTitleOrTheBareKey) {
    const ScenarioCopy copy(std::vector<ScenarioCopy::Entry>{{"cube.cp01.title", "Plan the map"}});
    // Only cube.cp01 has a title in the copy. The CF02 row falls back to its i18nKey, without the
    // ".title" suffix used for the lookup.
    const std::vector<CubeDef> cubes = {pickerCube("CP01", "cube.cp01"),
                                        pickerCube("CF02", "cube.cf02")};
    const PickerSheetTexts prompted = cubePickerTexts(cubes, copy, "Which one?");
    EXPECT_EQ(prompted.heading, "Which one?");
    EXPECT_EQ(prompted.rows, (std::vector<std::string>{"Plan the map", "cube.cf02"}));
    // Without a prompt the heading is absent, not an empty text.
    EXPECT_EQ(cubePickerTexts(cubes, copy, std::nullopt).heading, std::nullopt);
}

}  // namespace
}  // namespace korvalt
