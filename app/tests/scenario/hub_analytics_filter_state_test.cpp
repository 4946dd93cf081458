/*
 * Three steps build on one another here: parseJson turns catalogue text into entries looked up by
 * scenario id, scenarioMatchesAnalytics tests one entry against a filter, and
 * applyHubAnalyticsToScenarioIds runs a list of ids through the filter. The tests fix where
 * reading is lenient, where a wrong type fails the load, and what a filter makes of missing data.
 * One catalogue text serves the reading, loading and listing tests, so changing an entry can shift
 * results in several of them. The last test covers copyWith, which the others use to build
 * filters.
 */
#include "app/scenario/hub_analytics_filter_state.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace korvalt {
namespace {

// S02 stands here twice on purpose, and S09 is left out so that lookups of an unknown id can be
// tested.
const char* const kCatalogText = R"({
    "minQualityScoreDefault": 2.9,
    "scenarios": [
        {"id": "S01", "qualities": {"P": 1, "V": 3.8}, "difficulty": 0, "terrain": 6,
         "audiences_primary": ["novice"], "audiences_secondary": ["coach"],
         "focus_note": "note", "title_ru": "title"},
        {"id": "S02", "qualities": {"P": 2}, "difficulty": "3", "terrain": 3.7},
        {"id": "S03", "difficulty": 3, "terrain": 5},
        {"id": "S04", "difficulty": 4},
        {"id": "S02", "qualities": {"P": 4}, "difficulty": 3.7, "terrain": 1}
    ]
})";

TEST(HubAnalyticsTest, CatalogueReadsScalesLenientlyAndLaterEntriesWin) {
    const auto catalog = ScenarioAnalyticsCatalog::parseJson(kCatalogText);
    // The fraction is cut, not rounded: 2.9 becomes 2.
    EXPECT_EQ(catalog.minQualityScoreDefault, 2);
    EXPECT_TRUE(catalog.primaryAudienceOnly);
    const ScenarioAnalytics* s01 = catalog["S01"];
    ASSERT_NE(s01, nullptr);
    // Numbers off the scale read as no value; they are neither clamped to the nearest end nor a
    // reason to fail the load.
    EXPECT_EQ(s01->difficulty, std::nullopt);  // 0
    EXPECT_EQ(s01->terrain, std::nullopt);     // 6
    EXPECT_EQ(*s01->qualities.find(std::string("V")), 3);
    EXPECT_EQ(s01->audiencesSecondary, std::vector<std::string>{"coach"});
    const ScenarioAnalytics* s02 = catalog["S02"];
    EXPECT_EQ(s02->difficulty, 3);  // 3.7, from the later entry
    EXPECT_EQ(s02->terrain, 1);
    EXPECT_EQ(*s02->qualities.find(std::string("P")), 4);
    // An unknown id gives a null pointer, which the matching function accepts as "no analytics".
    EXPECT_EQ(catalog["S09"], nullptr);

    // The later S02 hides the text difficulty of the first one in the shared catalogue, so that
    // case needs a catalogue of its own.
    const auto textDifficulty =
        ScenarioAnalyticsCatalog::parseJson(R"({"scenarios": [{"id": "S02", "difficulty": "3"}]})");
    EXPECT_EQ(textDifficulty["S02"]->difficulty, std::nullopt);
    // With no key to read, the minimum falls back to 2, the same number that 2.9 was cut to above.
    const auto empty = ScenarioAnalyticsCatalog::parseJson("{}");
    EXPECT_EQ(empty.minQualityScoreDefault, 2);
}

TEST(HubAnalyticsTest, DamagedFilesFailTheLoad) {
    // Each text is well-formed JSON with one value of the wrong type or a missing id, which
    // separates TypeError from the FormatError of the cut-off text below. A quality score given as
    // text fails here, while a difficulty given as text merely reads as none.
    const std::vector<const char*> broken{
        R"({"scenarios": [{"id": "S01", "qualities": {"P": "high"}}]})",
        R"({"scenarios": [{"qualities": {}}]})",
        R"({"scenarios": [{"id": 1}]})",
        R"({"scenarios": ["S01"]})",
        R"({"scenarios": [{"id": "S01", "focus_note": 3}]})",
        R"({"scenarios": [{"id": "S01", "audiences_primary": [1]}]})",
        R"({"scenarios": {}})",
        R"([])",
    };
    for (const char* text : broken) {
        EXPECT_THROW(ScenarioAnalyticsCatalog::parseJson(text), TypeError) << text;
    }
    EXPECT_THROW(ScenarioAnalyticsCatalog::parseJson("{"), FormatError);
    MemoryAssetSource assets;
    EXPECT_THROW(ScenarioAnalyticsCatalog::loadAsset(assets), IoError);
    assets.put(std::string(ScenarioAnalyticsCatalog::kAsset), kCatalogText);
    ScenarioAnalyticsCatalog::loadAsset(assets);
    ScenarioAnalyticsCatalog::loadAsset(assets);
    // The failed load counts as a read too: one miss and two successes make 3. A cached catalogue
    // would stop at 2.
    EXPECT_EQ(assets.readCount(ScenarioAnalyticsCatalog::kAsset), 3);  // nothing is kept
}

TEST(HubAnalyticsTest, MatchingAppliesEachTestOfTheFilter) {
    // Terrain stays unset, and the two scores lie on either side of the default minimum of 2
    // passed below: P has 1, V has 3.
    ScenarioAnalytics a;
    a.id = "S01";
    a.qualities.set(std::string("P"), 1);
    a.qualities.set(std::string("V"), 3);
    a.audiencesPrimary = {"novice"};
    a.audiencesSecondary = {"coach"};
    a.difficulty = 3;
    ScenarioAnalytics noDifficulty = a;
    noDifficulty.difficulty.reset();

    const HubAnalyticsFilterState none;
    struct Case {
        const char* name;
        // Points at the locals above, or is null for a scenario without analytics.
        const ScenarioAnalytics* analytics;
        HubAnalyticsFilterState filter;
        bool primaryOnly;
        bool expected;
    };
    // Limits are inclusive, so difficulty 3 passes a maximum of 3 and fails a maximum of 2. A
    // scale or score that is missing fails a filter that asks for it. An empty audience asks
    // nothing of a scenario with analytics, yet it is enough to reject one without.
    const std::vector<Case> cases{
        {"max difficulty reached", &a, none.copyWith({.maxDifficulty = 3}), true, true},
        {"max difficulty below", &a, none.copyWith({.maxDifficulty = 2}), true, false},
        {"no difficulty", &noDifficulty, none.copyWith({.maxDifficulty = 3}), true, false},
        {"no terrain", &a, none.copyWith({.maxTerrain = 5}), true, false},
        {"score below default", &a, none.copyWith({.qualities = {{"P"}}}), true, false},
        {"missing score", &a, none.copyWith({.qualities = {{"Q"}}}), true, false},
        {"score reaches default", &a, none.copyWith({.qualities = {{"V"}}}), true, true},
        {"own minimum", &a,
         [&] {
             auto f = none.copyWith({.qualities = {{"P", "V"}}});
             // The filter's own minimum replaces the default: with 1, both P at 1 and V at 3 pass,
             // while the default of 2 would reject P.
             f.minQualityScore = 1;
             return f;
         }(),
         true, true},
        {"secondary audience, primary only", &a, none.copyWith({.audience = "coach"}), true, false},
        {"secondary audience accepted", &a, none.copyWith({.audience = "coach"}), false, true},
        {"primary audience", &a, none.copyWith({.audience = "novice"}), true, true},
        {"empty audience asks nothing", &a, none.copyWith({.audience = ""}), true, true},
        {"no analytics, nothing asked", nullptr, none, true, true},
        {"no analytics, empty audience", nullptr, none.copyWith({.audience = ""}), true, false},
        {"no analytics, quality", nullptr, none.copyWith({.qualities = {{"P"}}}), true, false},
        {"no analytics, terrain", nullptr, none.copyWith({.maxTerrain = 5}), true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scenarioMatchesAnalytics(c.analytics, 2, c.filter, c.primaryOnly), c.expected)
            << c.name;
    }
}

TEST(HubAnalyticsTest, ListingKeepsOrderMarksAndFilters) {
    const auto catalog = ScenarioAnalyticsCatalog::parseJson(kCatalogText);
    // The order differs from the catalogue's, so a result sorted by id or by catalogue position
    // would show up.
    const std::vector<std::string> ids{"S04", "S01", "S09", "S03", "S02"};
    // A default state is in highlight mode, where even a set limit removes nothing from the list.
    const HubAnalyticsFilterState highlight;
    EXPECT_EQ(applyHubAnalyticsToScenarioIds(catalog, highlight, {}, ids), ids);
    EXPECT_EQ(
        applyHubAnalyticsToScenarioIds(catalog, highlight.copyWith({.maxDifficulty = 3}), {}, ids),
        ids);

    const auto filter = highlight.copyWith({.mode = HubAnalyticsListMode::filter});
    // Filter mode with nothing asked keeps S09 as well, though the catalogue has no entry for it.
    EXPECT_EQ(applyHubAnalyticsToScenarioIds(catalog, filter, {}, ids), ids);
    // S04 is too hard at 4, S01 lost its difficulty of 0 in reading, and S09 has no entry. S03 at
    // 3 and S02 at 3.7 cut to 3 remain, in the order of the ids.
    EXPECT_EQ(
        applyHubAnalyticsToScenarioIds(catalog, filter.copyWith({.maxDifficulty = 3}), {}, ids),
        (std::vector<std::string>{"S03", "S02"}));
    // Being marked is tested apart from the analytics, so S09 passes without an entry.
    EXPECT_EQ(applyHubAnalyticsToScenarioIds(catalog, filter.copyWith({.markedOnly = true}),
                                             {"S02", "S09"}, ids),
              (std::vector<std::string>{"S09", "S02"}));
}

TEST(HubAnalyticsTest, CopyWithClearsWinAndTheMinimumCarriesOver) {
    HubAnalyticsFilterState s;
    s.audience = "novice";
    s.maxDifficulty = 2;
    s.maxTerrain = 4;
    s.minQualityScore = 3;
    // A clear flag beats a value given in the same call, so the 5 is dropped rather than set.
    // Designated initialisers must follow the order in which the fields are declared.
    const auto cleared = s.copyWith({.audience = "coach",
                                     .maxDifficulty = 5,
                                     .clearAudience = true,
                                     .clearMaxDifficulty = true});
    EXPECT_EQ(cleared.audience, std::nullopt);
    EXPECT_EQ(cleared.maxDifficulty, std::nullopt);
    // Fields the call does not mention keep their old values.
    EXPECT_EQ(cleared.maxTerrain, 4);
    EXPECT_EQ(cleared.minQualityScore, 3);
    EXPECT_EQ(s.copyWith({.clearMaxTerrain = true}).maxTerrain, std::nullopt);
    EXPECT_EQ(s.copyWith({}), s);
}

}  // namespace
}  // namespace korvalt
