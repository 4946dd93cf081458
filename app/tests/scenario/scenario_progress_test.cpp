/*
 * Checks the saved state of a scenario along the ways it travels: JSON text, the preferences store
 * and the package block. busyProgress() supplies a value with non-default fields, so a field lost
 * on one of these ways shows up as an inequality. Reading has two levels of strictness: fromJson
 * throws TypeError on wrong types, while the preferences loaders turn damaged content into
 * nullopt. The handoff record, legacy scenario ids and the help language code are tested
 * alongside.
 */
#include "core/models/scenario_progress.h"

#include <gtest/gtest.h>

#include "app/scenario/migrate_legacy_scenario_id.h"
#include "app/scenario/scenario_handoff_prefs.h"
#include "app/scenario/scenario_prefs.h"
#include "app/scenario/scenario_progress_kvt.h"
#include "app/scenario/scenario_setting_keys.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "core/models/help_lang.h"

namespace korvalt {
namespace {

// Every field set, with sets in an order other than sorted.
ScenarioProgress busyProgress() {
    ScenarioProgress p = ScenarioProgress::fresh("S04");
    p.completedCubes = {"CP05", "CP01", "CP03"};
    p.skippedOptional = {"CP09"};
    // r/2 goes in before r/1, so a map that sorted its keys would be noticed in the JSON text and
    // in the package block.
    p.parallelPicks.set(std::string("r/2"), std::string("CP14"));
    p.parallelPicks.set(std::string("r/1"), std::string("CQ02"));
    p.deferredCubes = {"CP15", "CP12"};
    p.postponedCubes = {"CF05"};
    p.huntSearchFinished = true;
    p.showUsed = true;
    p.playUsed = true;
    p.selectedCubeId = "CP14";
    p.completed = true;
    p.reopenedCubes = {"CP03", "CP02"};
    return p;
}

TEST(ScenarioProgressTest, FreshProgressWritesEveryKeyButTheSelectedCube) {
    const ScenarioProgress fresh = ScenarioProgress::fresh("S01");
    // Compared as text, so the order of the keys and the written empty and false values are part
    // of the expectation.
    EXPECT_EQ(fresh.toJson().dump(),
              R"({"scenarioId":"S01","completedCubes":[],"skippedOptional":[],)"
              R"("parallelPicks":{},"deferredCubes":[],"postponedCubes":[],)"
              R"("huntSearchFinished":false,"showUsed":false,"playUsed":false,)"
              R"("completed":false,"reopenedCubes":[]})");
    // Missing keys read as the same defaults, which leaves scenarioId as the only key needed here.
    EXPECT_EQ(ScenarioProgress::fromJson(parseJson(R"({"scenarioId":"S01"})")), fresh);
}

TEST(ScenarioProgressTest, JsonRoundTripKeepsValuesAndOrders) {
    const ScenarioProgress p = busyProgress();
    const Json j = p.toJson();
    EXPECT_EQ(j["selectedCubeId"], "CP14");
    EXPECT_EQ(j["parallelPicks"].dump(), R"({"r/2":"CP14","r/1":"CQ02"})");
    const ScenarioProgress back = ScenarioProgress::fromJson(parseJson(dumpJsonLine(j)));
    EXPECT_EQ(back, p);
    // Compares the item list itself, so the order is asserted whatever the equality of the sets
    // takes into account.
    EXPECT_EQ(back.completedCubes.items(), (std::vector<std::string>{"CP05", "CP01", "CP03"}));
}

TEST(ScenarioProgressTest, WronglyTypedValuesFailTheRead) {
    // Each text breaks one rule: a text in place of a list, a wrong element in a list or map, a
    // wrong scalar, a numeric or missing id, and a root that is not an object. One bad element
    // fails the whole read; ["CP01",2] is not shortened to ["CP01"].
    const std::vector<const char*> broken{
        R"({"scenarioId":"S01","completedCubes":"CP01"})",
        R"({"scenarioId":"S01","completedCubes":["CP01",2]})",
        R"({"scenarioId":"S01","parallelPicks":{"r/1":3}})",
        R"({"scenarioId":"S01","showUsed":"yes"})",
        R"({"scenarioId":"S01","selectedCubeId":5})",
        R"({"scenarioId":7})",
        R"({"completedCubes":[]})",
        R"(["S01"])",
    };
    for (const char* text : broken) {
        EXPECT_THROW(ScenarioProgress::fromJson(parseJson(text)), TypeError) << text;
    }
    // A null selected cube reads as none.
    EXPECT_EQ(ScenarioProgress::fromJson(parseJson(R"({"scenarioId":"S01","selectedCubeId":null})"))
                  .selectedCubeId,
              std::nullopt);
}

TEST(ScenarioProgressTest, CopyWithChangesOnlyWhatIsGivenAndClearWins) {
    const ScenarioProgress p = busyProgress();
    // Both a new cube and the clear flag are given, and the flag wins. The flag is needed because
    // an unset selectedCubeId means "keep", as the copyWith({}) check below shows.
    const ScenarioProgress cleared =
        p.copyWith({.selectedCubeId = "CP01", .clearSelectedCube = true});
    EXPECT_EQ(cleared.selectedCubeId, std::nullopt);
    EXPECT_EQ(cleared.completedCubes, p.completedCubes);

    // An empty list and false count as given values, so they overwrite: deferredCubes goes from
    // two cubes to none and showUsed from true to false, while playUsed, not mentioned, stays
    // true.
    const ScenarioProgress changed = p.copyWith(
        {.deferredCubes = std::vector<std::string>{}, .showUsed = false, .selectedCubeId = "CP01"});
    EXPECT_TRUE(changed.deferredCubes.empty());
    EXPECT_FALSE(changed.showUsed);
    EXPECT_TRUE(changed.playUsed);
    EXPECT_EQ(changed.selectedCubeId, "CP01");
    EXPECT_EQ(changed.scenarioId, "S04");
    EXPECT_EQ(p.copyWith({}), p);
}

TEST(ScenarioProgressTest, PrefsStoreLoadAndRemoveTheProgress) {
    MemoryPreferencesStore store;
    ScenarioPrefs prefs(store);
    EXPECT_EQ(prefs.loadProgress(), std::nullopt);

    prefs.saveProgress(busyProgress());
    EXPECT_EQ(prefs.loadProgress(), busyProgress());
    // Stored as one compact line.
    EXPECT_EQ(store.getString(kScenarioProgressKey)->find('\n'), std::string::npos);

    // Saving nullopt removes the key instead of storing an empty record, so a later load finds
    // nothing.
    prefs.saveProgress(std::nullopt);
    EXPECT_FALSE(store.contains(kScenarioProgressKey));

    // Wrong field type, broken JSON, a root that is an array and a missing scenarioId all load as
    // no progress; the TypeError of fromJson does not reach the caller.
    for (const char* stored :
         {R"({"scenarioId":"S01","completedCubes":"CP01"})", "not json", "[]", "{}"}) {
        store.setString(kScenarioProgressKey, stored);
        EXPECT_EQ(prefs.loadProgress(), std::nullopt) << stored;
    }
    // A stored value that is not text is treated the same way.
    store.setInt(kScenarioProgressKey, 3);
    EXPECT_EQ(prefs.loadProgress(), std::nullopt);
}

TEST(ScenarioProgressTest, HelpLanguageCodeIsStoredAsGivenAndReadAsRussianOnlyForRu) {
    MemoryPreferencesStore store;
    ScenarioPrefs prefs(store);
    EXPECT_EQ(prefs.loadHelpLangCode(), std::nullopt);
    EXPECT_EQ(helpLangFromCode(prefs.loadHelpLangCode()), HelpLang::en);
    prefs.saveHelpLangCode(helpLangCode(HelpLang::ru));
    EXPECT_EQ(store.getString("scenario_help_lang"), "ru");
    EXPECT_EQ(helpLangFromCode(prefs.loadHelpLangCode()), HelpLang::ru);
    // The code is matched in exact case, so "RU" gives English, as a missing code does.
    EXPECT_EQ(helpLangFromCode("RU"), HelpLang::en);
    EXPECT_EQ(helpLangFromCode(""), HelpLang::en);
}

TEST(ScenarioProgressTest, PackageBlockCarriesEveryFieldUnchanged) {
    const ScenarioProgress p = busyProgress();
    const KvtScenarioProgress kvt = ScenarioProgressKvt::toKvt(p);
    // The lists and picks are compared through items() and entries() so that their order counts as
    // well as their content.
    EXPECT_EQ(kvt.completedCubes.items(), p.completedCubes.items());
    EXPECT_EQ(kvt.parallelPicks.entries(), p.parallelPicks.entries());
    EXPECT_EQ(kvt.selectedCubeId, "CP14");
    EXPECT_EQ(ScenarioProgressKvt::fromKvt(kvt), p);

    ScenarioDef s04;
    s04.id = "S04";
    // A block needs both a scenario and its progress; if either is missing the result is nullopt,
    // as the last two checks show.
    const auto block = buildKvtScenarioBlock(&s04, p);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->id, "S04");
    EXPECT_EQ(block->progress, kvt);
    EXPECT_EQ(buildKvtScenarioBlock(nullptr, p), std::nullopt);
    EXPECT_EQ(buildKvtScenarioBlock(&s04, std::nullopt), std::nullopt);
}

TEST(ScenarioProgressTest, LegacyScenarioIdsMapToTheCurrentCatalogue) {
    // The old numbers follow no fixed offset: T0 becomes S01 and T3 becomes S04, but T7 becomes
    // S07 and T10 becomes S02. S07 and S99 come back unchanged, so an id of the current form is
    // not looked up in a catalogue. T11, lower-case t0 and X1 have no counterpart and give
    // nullopt.
    const std::vector<std::pair<std::optional<std::string_view>, std::optional<std::string>>> cases{
        {"T0", "S01"},        {"T3", "S04"},         {"T7", "S07"},
        {"T10", "S02"},       {"T1", "S06"},         {"S07", "S07"},
        {"S99", "S99"},       {"X1", std::nullopt},  {"", std::nullopt},
        {"t0", std::nullopt}, {"T11", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& [legacy, current] : cases) {
        EXPECT_EQ(migrateLegacyScenarioId(legacy), current) << legacy.value_or("<none>");
    }
}

TEST(ScenarioProgressTest, HandoffRecordReadsOnlyWhenComplete) {
    MemoryPreferencesStore store;
    EXPECT_EQ(ScenarioHandoffPrefs::load(store), std::nullopt);

    // The time has no zone mark and is taken as UTC, so it is formatted below with the same hour,
    // plus milliseconds and "Z". The path is optional and is left out here.
    store.setString(kScenarioHandoffKey, R"({"sourceScenarioId":"S03","targetScenarioId":"S05",)"
                                         R"("exportedAtUtc":"2024-05-01T12:00:00"})");
    const auto handoff = ScenarioHandoffPrefs::load(store);
    ASSERT_TRUE(handoff.has_value());
    EXPECT_EQ(handoff->exportPath, std::nullopt);
    EXPECT_EQ(formatIsoUtc(handoff->exportedAtUtc), "2024-05-01T12:00:00.000Z");
    EXPECT_EQ(ScenarioHandoff::fromJson(handoff->toJson()), *handoff);

    // An unreadable time, a missing target, a path of the wrong type and cut-off JSON each reject
    // the whole record. exportPath may be absent, but if present it has to be text.
    for (
        const char* stored :
        {R"({"sourceScenarioId":"S03","targetScenarioId":"S05","exportedAtUtc":"yesterday"})",
         R"({"sourceScenarioId":"S03","exportedAtUtc":"2024-05-01T12:00:00Z"})",
         R"({"sourceScenarioId":"S03","targetScenarioId":"S05","exportedAtUtc":"2024-05-01T12:00:00Z","exportPath":3})",
         "{"}) {
        store.setString(kScenarioHandoffKey, stored);
        EXPECT_EQ(ScenarioHandoffPrefs::load(store), std::nullopt) << stored;
    }
}

}  // namespace
}  // namespace korvalt
