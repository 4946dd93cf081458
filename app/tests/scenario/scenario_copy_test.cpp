/*
 * Tests the table of user texts: parsing it from JSON, looking up titles, summaries and help,
 * filling placeholders, and loading one table per language through a cache. The lookup tests share
 * one constant table, in which missing keys matter as much as present ones. The loading test uses
 * an asset source in memory that counts its reads, which shows when the cache answered instead.
 */
#include "app/scenario/scenario_copy.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace korvalt {
namespace {

// Some gaps are needed by the tests: there is no "hub.steps", no title for cube.cp02, no "now"
// help for cube.cp01 and no fallback for "later". The empty help of cube.cp02 is there to show
// that an empty text is treated like a missing one.
const ScenarioCopy kTable = ScenarioCopy::parse(R"({
    "hub.continue": "Continue {scenarioCode} ({scenarioCode}) {other} {}",
    "scenario.s01.title": "First steps",
    "scenario.s01.summary": "Load a map",
    "cube.cp01.title": "Load the map",
    "cube.cp01.help.next": "Then set the course",
    "cube.cp02.help.now": "",
    "cube.help.fallback.now": "Do the step {step}",
    "chain.a": "{first}",
    "chain.b": "{x}{x}"
})");

TEST(ScenarioCopyTest, MissingKeysShowThemselvesOrNothingByLookup) {
    EXPECT_EQ(kTable["hub.steps"], "hub.steps");
    EXPECT_EQ(kTable["scenario.s01.title"], "First steps");
    EXPECT_EQ(kTable.scenarioTitle("scenario.s01"), "First steps");
    // A missing title gives the base key that was passed in, without the ".title" that the table
    // uses.
    EXPECT_EQ(kTable.scenarioTitle("scenario.s02"), "scenario.s02");
    EXPECT_EQ(kTable.cubeTitle("cube.cp01"), "Load the map");
    EXPECT_EQ(kTable.scenarioSummary("scenario.s01"), "Load a map");
    // Summaries and help give an empty text when missing, where a title or a plain lookup shows a
    // key.
    EXPECT_EQ(kTable.scenarioSummary("scenario.s02"), "");
    EXPECT_EQ(kTable.cubeHelp("cube.cp01", "next"), "Then set the course");
    EXPECT_EQ(kTable.cubeHelp("cube.cp01", "now"), "");
}

TEST(ScenarioCopyTest, FormatFillsEveryOccurrenceInOrderAndLeavesOtherBraces) {
    // Only names that were passed in are filled, so {other} and the empty braces stay as they are.
    EXPECT_EQ(kTable.format("hub.continue", {{"scenarioCode", "S01"}}),
              "Continue S01 (S01) {other} {}");
    EXPECT_EQ(kTable.format("no.such.key", {{"scenarioCode", "S01"}}), "no.such.key");
    // A value holding a later placeholder is filled by that later entry.
    EXPECT_EQ(kTable.format("chain.a", {{"first", "<{second}>"}, {"second", "2"}}), "<2>");
    // A value holding its own placeholder is not filled again.
    EXPECT_EQ(kTable.format("chain.b", {{"x", "{x}"}}), "{x}{x}");
}

// The order is the cube's own help, then the general text for the same slot with {step} replaced
// by the cube's title, then the key of that general text.
TEST(ScenarioCopyTest, HelpFallsBackToTheStepTextThenToItsKey) {
    EXPECT_EQ(kTable.cubeHelpOrFallback("cube.cp01", "next"), "Then set the course");
    EXPECT_EQ(kTable.cubeHelpOrFallback("cube.cp01", "now"), "Do the step Load the map");
    // An empty help text counts as none; the title falls back to the base key.
    EXPECT_EQ(kTable.cubeHelpOrFallback("cube.cp02", "now"), "Do the step cube.cp02");
    EXPECT_EQ(kTable.cubeHelpOrFallback("cube.cp01", "later"), "cube.help.fallback.later");
    const ScenarioCopy empty;
    EXPECT_EQ(empty.cubeHelpOrFallback("cube.cp01", "now"), "cube.help.fallback.now");
}

// The keys are out of alphabetical order on purpose: a sorted table would start with "a" and end
// with "z".
TEST(ScenarioCopyTest, TablesKeepFileOrder) {
    const ScenarioCopy table = ScenarioCopy::parse(R"({"z": "1", "a": "2", "m": "3"})");
    ASSERT_EQ(table.entries().size(), 3u);
    EXPECT_EQ(table.entries()[0].first, "z");
    EXPECT_EQ(table.entries()[2].first, "m");
}

TEST(ScenarioCopyTest, EachLanguageLoadsOnceAndAFailedLoadKeepsNothing) {
    MemoryAssetSource assets;
    ScenarioCopyCache cache;
    assets.put("assets/scenarios/strings_en.json", R"({"hub.start": "Start"})");
    assets.put("assets/scenarios/strings_ru.json", R"({"hub.start": 1})");

    const auto en = ScenarioCopy::load(HelpLang::en, assets, cache);
    EXPECT_EQ((*en)["hub.start"], "Start");
    // The same pointer comes back, so the second call shares the kept table, and the read count
    // stays at 1.
    EXPECT_EQ(ScenarioCopy::load(HelpLang::en, assets, cache).get(), en.get());
    EXPECT_EQ(assets.readCount("assets/scenarios/strings_en.json"), 1);

    // A text must be a string; the number 1 parses as JSON but is refused.
    EXPECT_THROW(ScenarioCopy::load(HelpLang::ru, assets, cache), TypeError);
    EXPECT_EQ(cache.kept(HelpLang::ru), nullptr);
    assets.put("assets/scenarios/strings_ru.json", R"({"hub.start": "Start ru"})");
    EXPECT_EQ((*ScenarioCopy::load(HelpLang::ru, assets, cache))["hub.start"], "Start ru");
    // One read for the failed load and one for the good one. Had the failure been kept, the
    // corrected asset would never have been read.
    EXPECT_EQ(assets.readCount("assets/scenarios/strings_ru.json"), 2);

    // A fresh source and cache go through three failures in turn: no such asset, JSON that breaks
    // off, and valid JSON that is an array instead of an object. Each has its own error type, and
    // none may leave a table behind.
    MemoryAssetSource broken;
    ScenarioCopyCache brokenCache;
    EXPECT_THROW(ScenarioCopy::load(HelpLang::en, broken, brokenCache), IoError);
    broken.put("assets/scenarios/strings_en.json", "{\"a\":");
    EXPECT_THROW(ScenarioCopy::load(HelpLang::en, broken, brokenCache), FormatError);
    broken.put("assets/scenarios/strings_en.json", "[\"a\"]");
    EXPECT_THROW(ScenarioCopy::load(HelpLang::en, broken, brokenCache), TypeError);
    EXPECT_EQ(brokenCache.kept(HelpLang::en), nullptr);
}

}  // namespace
}  // namespace korvalt
