/*
 * Checks the functions behind the hub's filter bar, which take a filter state and return the
 * changed one. The table runs one event per case and compares the whole result with an expected
 * state, so a field changed by mistake shows as a difference. Both states grow from the same base
 * through small edits. The later tests cover what the bar derives from a state: whether "any" is
 * selected and whether the marked chip is visible.
 */
#include "app/hub/hub_filter_bar_model.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvalt {
namespace {

using namespace hub_filter;
using Reducer = std::function<HubAnalyticsFilterState(const HubAnalyticsFilterState&)>;

// Leaves both limits unset, so the cases that clear limits can expect base() itself, while the
// audience and qualities are set and would be missed if lost.
HubAnalyticsFilterState base() {
    HubAnalyticsFilterState f;
    f.qualities = InsertionOrderedSet<std::string>{"P", "K"};
    f.audience = "T";
    f.mode = HubAnalyticsListMode::filter;
    // No event in the table concerns this field, so it must come through each of them as 2.
    f.minQualityScore = 2;
    return f;
}

HubAnalyticsFilterState with(std::function<void(HubAnalyticsFilterState&)> edit) {
    HubAnalyticsFilterState f = base();
    edit(f);
    return f;
}

struct Case {
    const char* name;
    HubAnalyticsFilterState shown;
    Reducer event;
    HubAnalyticsFilterState expected;
};

TEST(HubFilterBarModelTest, EachControlChangesOnlyItsOwnFields) {
    const std::vector<Case> cases{
        {"any clears both limits", with([](auto& f) {
             f.maxDifficulty = 3;
             f.maxTerrain = 2;
         }),
         [](const auto& f) { return tapAnyLimit(f); }, base()},
        {"any while already selected still clears", base(),
         [](const auto& f) { return tapAnyLimit(f); }, base()},
        {"D<=3 replaces D<=2, terrain untouched", with([](auto& f) {
             // Both limits start set: selecting 3 must turn difficulty 2 into 3 and leave terrain
             // at 4.
             f.maxDifficulty = 2;
             f.maxTerrain = 4;
         }),
         [](const auto& f) { return toggleDifficulty(f, 3, true); }, with([](auto& f) {
             f.maxDifficulty = 3;
             f.maxTerrain = 4;
         })},
        {"unselecting T<=4 clears it", with([](auto& f) { f.maxTerrain = 4; }),
         [](const auto& f) { return toggleTerrain(f, 4, false); }, base()},
        {"audience.all clears only the audience", base(),
         [](const auto& f) { return chooseAudience(f, ""); },
         with([](auto& f) { f.audience.reset(); })},
        {"an audience code sets it", base(), [](const auto& f) { return chooseAudience(f, "Sp"); },
         with([](auto& f) { f.audience = "Sp"; })},
        {"unselecting the last quality gives an empty set",
         with([](auto& f) { f.qualities = InsertionOrderedSet<std::string>{"V"}; }),
         [](const auto& f) { return toggleQuality(f, "V", false); },
         with([](auto& f) { f.qualities = {}; })},
        {"selecting a quality appends it", base(),
         [](const auto& f) { return toggleQuality(f, "U", true); },
         with([](auto& f) { f.qualities.insert("U"); })},
        {"mode", base(),
         [](const auto& f) { return chooseMode(f, HubAnalyticsListMode::highlight); },
         with([](auto& f) { f.mode = HubAnalyticsListMode::highlight; })},
        {"marked only on", base(), [](const auto& f) { return toggleMarkedOnly(f, true); },
         with([](auto& f) { f.markedOnly = true; })},
    };
    for (const Case& c : cases) {
        const HubAnalyticsFilterState got = c.event(c.shown);
        EXPECT_EQ(got, c.expected) << c.name;
        // Checked apart from the comparison above, so a lost score is caught even if equality or
        // an expected state overlooked it.
        EXPECT_EQ(got.minQualityScore, std::optional<int>(2)) << c.name;
    }
}

TEST(HubFilterBarModelTest, AnyShowsSelectedOnlyWithoutLimits) {
    // Unselecting the only limit leaves neither set, which selects "any"; either limit alone is
    // enough to unselect it.
    EXPECT_TRUE(anyLimitSelected(toggleTerrain(with([](auto& f) { f.maxTerrain = 4; }), 4, false)));
    EXPECT_FALSE(anyLimitSelected(with([](auto& f) { f.maxDifficulty = 2; })));
    EXPECT_FALSE(anyLimitSelected(with([](auto& f) { f.maxTerrain = 2; })));
}

TEST(HubFilterBarModelTest, MarkedChipShowsWithMarksOrWhileTheFlagIsOn) {
    EXPECT_FALSE(markedChipVisible(base(), {}));
    EXPECT_TRUE(markedChipVisible(with([](auto& f) { f.markedOnly = true; }), {}));
    EXPECT_TRUE(markedChipVisible(base(), {"S01"}));
}

}  // namespace
}  // namespace korvalt
