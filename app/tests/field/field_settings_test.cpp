/*
 * Checks what the field screen does with its settings and help sheets: which sheet it opens, how
 * an answer reaches the session and the stored preferences, and what the user is told when a store
 * refuses. The controller asks through the fake ports, which keep the answer callback; a test then
 * calls that callback in place of the user. So the screen must be opened first, and a sheet shown
 * before it can be answered. The language tests add scenario texts in English and Russian to see
 * where a newly chosen language arrives.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "app/scenario/memory_recall_prefs.h"
#include "app/scenario/memory_recall_session.h"
#include "app/services/baseline_pace_prefs.h"
#include "app/services/georef_prefs.h"
#include "app/services/landmark_hunt_prefs.h"
#include "app/services/track_tail_prefs.h"
#include "app/tests/field/field_fixture.h"
#include "app/texts/stage_help.h"

namespace korvalt::field_test {
namespace {

using std::chrono::seconds;

class FieldSettingsTest : public FieldFixture {
  protected:
    FieldSettingsTest() { putStandardCatalogue(); }
    // This and c() dereference the fixture's controller, so a test must open the screen before it
    // uses either.
    FieldSession& session() { return controller->session(); }
    FieldController& c() { return *controller; }

    // The pace of 0 is the odd value here: it comes back as 6.0 from the session and from the
    // store alike, while the other fields the tests check are kept as given. Several tests share
    // this record, so a changed value has to be followed through their expectations.
    static MapSettingsRecord mapRecord() {
        return {.baselinePaceMinPerKm = 0,
                .compassThresholdDeg = 7,
                .georefMaxOrder = 5,
                .huntOrder = LandmarkHuntOrder::any,
                .lang = HelpLang::en,
                .memoryRecallRadiusPx = 50,
                .trackTailSec = 45,
                .useRobustGeorefFit = false,
                .useTrueNorth = true};
    }
};

TEST_F(FieldSettingsTest, TheStageChoosesTheSheetAndACurrentCubesStageWins) {
    open({.scenarioId = "S01"});
    session().scenario.selectedCube.reset();
    struct Case {
        FieldStage stage;
        std::string sheet;
    };
    // Six stages lead to four sheets: course and params share "stretch", track and play share
    // "play".
    for (const Case& k : {Case{FieldStage::map, "map"}, Case{FieldStage::mode, "colors"},
                          Case{FieldStage::course, "stretch"}, Case{FieldStage::params, "stretch"},
                          Case{FieldStage::track, "play"}, Case{FieldStage::play, "play"}}) {
        ports.openedSheets.clear();
        session().scenario.stage = k.stage;
        c().showSettings();
        EXPECT_EQ(ports.openedSheets, std::vector<std::string>{k.sheet});
    }

    // The scenario's stage is mode, which alone would open "colors"; the cube's stage is play and
    // must decide.
    CubeDef playCube;
    playCube.id = "CE02";
    playCube.stage = FieldStage::play;
    session().scenario.selectedCube = playCube;
    session().scenario.stage = FieldStage::mode;
    ports.openedSheets.clear();
    c().showSettings();
    EXPECT_EQ(ports.openedSheets, std::vector<std::string>{"play"});
}

TEST_F(FieldSettingsTest, MapSettingsApplyThenStoreEachValue) {
    open({.scenarioId = "S01"});
    c().showMapSettings();
    ASSERT_TRUE(ports.mapSettingsAnswer);
    // Answers the sheet as the user would. Applying and storing both happen inside this call, so
    // the checks can follow at once.
    ports.mapSettingsAnswer(mapRecord());

    EXPECT_EQ(session().modes.pace.baselineMinPerKm(), 6.0);
    EXPECT_EQ(session().tracks.trackTailSeconds, 45);
    EXPECT_EQ(session().georef.huntOrder, LandmarkHuntOrder::any);
    EXPECT_FALSE(session().georef.useRobustFit);
    const PreferencesStore& prefs = fake.preferences;
    EXPECT_EQ(loadBaselinePaceMinPerKm(prefs), 6.0);
    EXPECT_EQ(loadGeorefMaxOrder(prefs), 5);
    EXPECT_EQ(loadMemoryRecallRadiusPx(prefs), 50.0);
    EXPECT_EQ(loadTrackTailSeconds(prefs), 45);
    EXPECT_EQ(loadLandmarkHuntOrderOverride(prefs), LandmarkHuntOrder::any);
    // A message is allowed here as long as it does not report a refused store.
    EXPECT_TRUE(ports.toasts.empty() || ports.lastToast().find("not stored") == std::string::npos);
}

TEST_F(FieldSettingsTest, ARefusedStoreKeepsTheOtherStoresTheSaveAndTheRebuild) {
    open({.scenarioId = "S01"});
    // A map has to be there for the save count below to mean anything: without one, the screen's
    // save triggers write no session.
    c().setBackgroundFile(writeImageFile());
    // No anchors are placed: the rebuild drops this transform.
    SimilarityTransform stale;
    session().georef.transform = stale;
    // One key is refused; the values stored beside it must still arrive, so a refusal must not cut
    // the sequence short.
    fake.preferences.failWritesOf("georef_max_order");
    // Counted once the map is in, so the one save more below belongs to the settings.
    const int savesBefore = c().sessionSaves();
    ports.toasts.clear();

    c().showMapSettings();
    ports.mapSettingsAnswer(mapRecord());

    const PreferencesStore& prefs = fake.preferences;
    EXPECT_FALSE(prefs.contains("georef_max_order"));
    EXPECT_EQ(loadMemoryRecallRadiusPx(prefs), 50.0);
    EXPECT_EQ(loadBaselinePaceMinPerKm(prefs), 6.0);
    EXPECT_EQ(c().sessionSaves(), savesBefore + 1);
    EXPECT_FALSE(session().georef.transform);
    // A store that cannot say why names the settings file, never the key.
    EXPECT_EQ(ports.toasts,
              std::vector<std::string>{
                  "Settings applied; not stored: the settings file takes no changes"});
    // Applied all the same.
    EXPECT_EQ(session().georef.maxOrder, 5);
}

// One way the settings file can refuse: the errno the fake store gives, and what the user must
// read for it in `lang`.
struct SettingsRefusal {
    const char* name;
    HelpLang lang;
    int code;
    // The cause alone; the test puts the opening words of the language before it.
    const char* told;
};

class FieldSettingsRefusedTest : public FieldSettingsTest,
                                 public ::testing::WithParamInterface<SettingsRefusal> {};

// Each sheet that stores tells why the settings file refused them, in the screen's language.
TEST_P(FieldSettingsRefusedTest, EachSheetTellsTheStoresCauseInTheScreensLanguage) {
    const SettingsRefusal& k = GetParam();
    open({.scenarioId = "S01"});
    fake.preferences.refuseWritesWith(k.code);
    const std::string expected =
        std::string(k.lang == HelpLang::ru ? "Настройки применены, но не сохранены: "
                                           : "Settings applied; not stored: ") +
        k.told;

    ports.toasts.clear();
    c().showMapSettings();
    ASSERT_TRUE(ports.mapSettingsAnswer);
    MapSettingsRecord record = mapRecord();
    // This switches the screen's language, and the message of the same answer must already be in
    // it. The play settings below set no language and rely on this one, so the two sheets must
    // stay in this order.
    record.lang = k.lang;
    ports.mapSettingsAnswer(record);
    // The whole list is compared: several refused values make one message, not one each.
    EXPECT_EQ(ports.toasts, std::vector<std::string>{expected}) << "map settings";

    ports.toasts.clear();
    c().askPlaybackDuration();
    ASSERT_TRUE(ports.playAnswer);
    ports.playAnswer(PlayShowSettingsRecord{.duration = std::chrono::seconds(90), .viz = {}});
    ASSERT_FALSE(ports.toasts.empty());
    // Here just the last message is compared, so others may come before it.
    EXPECT_EQ(ports.lastToast(), expected) << "play settings";
}

// The English text ends in the system's own words for the errno, so "Read-only file system" has to
// match what strerror gives for EROFS. The Russian causes are fixed phrases: EACCES, for one, is
// told as missing rights to write in the program's folder.
INSTANTIATE_TEST_SUITE_P(
    Causes, FieldSettingsRefusedTest,
    ::testing::Values(
        SettingsRefusal{"ReadOnlyEnglish", HelpLang::en, EROFS,
                        "Cannot write the settings: Read-only file system"},
        SettingsRefusal{"ReadOnlyRussian", HelpLang::ru, EROFS, "диск доступен только для чтения"},
        SettingsRefusal{"NoPermissionRussian", HelpLang::ru, EACCES,
                        "нет прав на запись в папку программы"},
        SettingsRefusal{"NoSpaceRussian", HelpLang::ru, ENOSPC, "на диске нет места"}),
    [](const ::testing::TestParamInfo<SettingsRefusal>& info) { return info.param.name; });

TEST_F(FieldSettingsTest, StretchSettingsReachEveryLegOfBothModes) {
    open({.scenarioId = "S01"});
    // Gives the GPS-fact mode two controls, so that slots[1] exists for the check below: the
    // stretch must reach the legs to the controls and not just the one to the finish.
    session().course.modeParams[WorkMode::gpsFact].syncControlCount(2);
    c().showStretchAndHelpSettings();
    ASSERT_TRUE(ports.stretchAnswer);
    HelpAndStretchRecord record;
    record.stretchLp = 35;
    ports.stretchAnswer(record);
    EXPECT_EQ(session().course.stretchLpPercent, 35);
    // The value is not tied to the work mode in use: one answer must set the finish leg in both.
    for (const WorkMode mode : kWorkModes) {
        EXPECT_EQ(session().course.modeParams[mode].finishLp, 35);
    }
    EXPECT_EQ(session().course.modeParams[WorkMode::gpsFact].slots[1].lpPercent, 35);
    EXPECT_EQ(fake.preferences.getDouble("brownian_lp_percent"), 35.0);
}

TEST_F(FieldSettingsTest, PlaySettingsStopAReplayAndShowTPlay) {
    open({.scenarioId = "S01"});
    session().show.playing = true;
    session().show.playTSec = 42;
    // Asking is enough to stop the replay and rewind it to 0, before there is an answer; the empty
    // answer that follows must not start it again.
    c().askPlaybackDuration();
    EXPECT_FALSE(session().show.playing);
    EXPECT_EQ(session().show.playTSec, 0.0);
    EXPECT_EQ(ports.lastToast(), "Play cancelled");
    ports.playAnswer(std::nullopt);
    EXPECT_FALSE(session().show.playing);

    // Counted after the dismissed sheet, so the growth by five comes from the accepted answer.
    // This works as long as the display keys are not in the store yet.
    const auto keysBefore = fake.preferences.values().size();
    c().askPlaybackDuration();
    RgVizPrefs viz;
    viz.tickSec = 5;
    // 65 seconds must be shown as one minute and five seconds, 1:05.
    ports.playAnswer(PlayShowSettingsRecord{.duration = seconds(65), .viz = viz});
    EXPECT_EQ(ports.lastToast(), "T_play = 1:05");
    EXPECT_EQ(session().course.playDuration, seconds(65));
    EXPECT_EQ(session().show.rgVizPrefs.tickSec, 5);
    // Only the five display keys are stored; T_play goes with the session.
    EXPECT_EQ(fake.preferences.values().size(), keysBefore + 5);
    EXPECT_EQ(fake.preferences.getDouble("rg_viz_tick_sec"), 5.0);
}

TEST_F(FieldSettingsTest, StageHelpWithoutACurrentCube) {
    open({.scenarioId = "S01"});
    session().scenario.stage = FieldStage::course;
    const StageHelp expected = stageHelp(FieldStage::course, HelpLang::en);
    // Now and Back are compared with the stage's help word for word; for You can and Next just the
    // label is checked. A failed ASSERT in here leaves the lambda, not the test.
    const auto check = [&](const HelpSheet& sheet) {
        EXPECT_EQ(sheet.title, expected.title);
        ASSERT_EQ(sheet.lines.size(), 5u);
        EXPECT_EQ(sheet.lines[0], (HelpLine{"Now", std::string(expected.now)}));
        EXPECT_EQ(sheet.lines[1].label, "You can");
        EXPECT_EQ(sheet.lines[2].label, "Next");
        EXPECT_EQ(sheet.lines[3], (HelpLine{"Back", std::string(expected.back)}));
        EXPECT_EQ(sheet.lines[4].label, "Compass");
        EXPECT_EQ(sheet.lines[4].text, c().copy().compassDesktopHelp());
        EXPECT_EQ(sheet.okLabel, "OK");
    };
    // A running scenario without a current cube, then no scenario at all.
    session().scenario.selectedCube.reset();
    // Shown once in each state. Neither has a current cube, so both sheets must fall back to the
    // help of the stage and read the same.
    c().showHelp();
    session().scenario.scenario.reset();
    c().showHelp();
    ASSERT_EQ(ports.helpSheets.size(), 2u);
    check(ports.helpSheets[0]);
    check(ports.helpSheets[1]);
}

TEST_F(FieldSettingsTest, CubeHelpHeadsWithTheWorkModeCubeAndStep) {
    std::vector<CubeSpec> cubes = standardCubes();
    std::vector<Json> route{cube("CP01"), cube("CP02"), cube("CF04")};
    // Nine more cubes, CP20 to CP28, bring the route from 3 to 12, which is the second number in
    // the titles below.
    for (int i = 20; i < 29; ++i) {
        cubes.push_back({.id = "CP" + std::to_string(i), .stage = "course"});
        route.push_back(cube("CP" + std::to_string(i)));
    }
    putCatalogue(cubes, {scenario("S12", sequence(route))});
    ScenarioProgress progress;
    progress.scenarioId = "S12";
    // With the first two done, the run opens at the third cube, CF04: hence 3/12.
    progress.completedCubes = {"CP01", "CP02"};
    open({.scenarioId = "S12", .initialProgress = progress});
    ASSERT_TRUE(session().scenario.selectedCube);
    ASSERT_EQ(session().scenario.selectedCube->id, "CF04");

    session().scenario.workMode = WorkMode::gpsFact;
    c().showHelp();
    ASSERT_EQ(ports.helpSheets.size(), 1u);
    const HelpSheet& sheet = ports.helpSheets[0];
    EXPECT_EQ(sheet.title, "GPS-fact: CF04 Title CF04 (3/12)");
    ASSERT_EQ(sheet.lines.size(), 2u);
    EXPECT_EQ(sheet.lines[0].label, "Now");
    EXPECT_EQ(sheet.lines[1], (HelpLine{"Next", "Then CF04"}));

    session().scenario.workMode.reset();
    // Without a work mode the part before the colon is empty, but the colon stays.
    EXPECT_TRUE(c().helpSheet().title.starts_with(": CF04 "));

    // CP09 is titled by what its session asks the user to place.
    CubeDef cp09 = *session().scenario.selectedCube;
    // A copy under another id: the step still reads 3/12, though CP09 is not on the route.
    cp09.id = "CP09";
    AnalysisCourse reference;
    session().modes.memoryRecall = std::make_unique<MemoryRecallSession>(
        fake.clock, reference, std::vector<LandmarkAnchor>{}, 2);
    EXPECT_EQ(c().cubeHelpSheet(cp09).title, ": CP09 Place landmarks (3/12)");
}

// The language chosen in a settings sheet, in either direction and from either sheet that offers
// it, reaches at once what the screen reads from the scenario texts.
struct LanguageSwitch {
    const char* name;
    // The language the screen opens in. It must be the opposite of `chosen`, which the test
    // asserts before it switches.
    const char* startedIn;
    HelpLang chosen;
    // CP01 opens the map settings, CP02 the stretch and help settings.
    const char* cube;
    // From here down the fields hold what must be read after the switch, so they are in the chosen
    // language.
    const char* footer;
    const char* helpTitle;
    std::vector<std::string> helpLines;  // "label: text", as the sheet reads
    const char* engineTitle;             // how the Next choices name CP02
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it, a failing case would be printed as the raw bytes of the struct.
void PrintTo(const LanguageSwitch& s, std::ostream* os) {
    *os << s.name;
}

// Opens S01 at a cube that decides which settings sheet comes up, then changes the language in
// that sheet and leaves its other values alone. The texts of both languages must be put before the
// screen opens.
class FieldLanguageTest : public FieldSettingsTest,
                          public ::testing::WithParamInterface<LanguageSwitch> {
  protected:
    // Each language's scenario texts of its own, so that a text tells which table it came from.
    void putTextsOfBothLanguages() {
        Json en = Json::object();
        Json ru = Json::object();
        for (const CubeSpec& spec : standardCubes()) {
            const std::string key = "cube." + spec.id;
            en[key + ".title"] = "Title " + spec.id;
            // The text for "next" names its own cube: at CP01 the footer reads "Then CP01",
            // although CP02 follows on the route.
            en[key + ".help.now"] = "Now at " + spec.id;
            en[key + ".help.next"] = "Then " + spec.id;
            ru[key + ".title"] = "Заголовок " + spec.id;
            ru[key + ".help.now"] = "Сейчас на " + spec.id;
            ru[key + ".help.next"] = "Затем " + spec.id;
        }
        fake.assets.put(std::string(ScenarioCopy::assetName(HelpLang::en)), en.dump());
        fake.assets.put(std::string(ScenarioCopy::assetName(HelpLang::ru)), ru.dump());
    }

    static std::vector<std::string> shownLines(const HelpSheet& sheet) {
        std::vector<std::string> lines;
        for (const HelpLine& line : sheet.lines) {
            lines.push_back(line.label + ": " + line.text);
        }
        return lines;
    }

    // S01 at `cube`: CP01 first, CP02 once CP01 is done.
    void openAt(const std::string& cube, std::string_view language) {
        // Fresh progress puts the run at CP01; with CP01 done, the current cube is CP02. Another
        // name would fail the last check here.
        ScenarioProgress progress = ScenarioProgress::fresh("S01");
        if (cube == "CP02") {
            progress.completedCubes = {"CP01"};
        }
        open({.scenarioId = "S01", .initialProgress = progress}, language);
        // A failed ASSERT returns from this helper alone, so the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(session().scenario.selectedCube);
        ASSERT_EQ(session().scenario.selectedCube->id, cube);
    }

    // The settings sheet of the current cube, answered with `lang` and the rest as shown.
    void chooseInSettings(HelpLang lang) {
        c().showSettings();
        // The answer that is set tells which sheet was opened: the map settings at CP01, otherwise
        // the stretch and help settings.
        if (ports.mapSettingsAnswer) {
            // Starts from the values the sheet showed, so the language is the one change in the
            // answer.
            MapSettingsRecord record = *ports.mapSettingsShown;
            record.lang = lang;
            // The slot is emptied before the call, so a later use cannot answer this sheet a
            // second time or take the wrong branch above.
            std::exchange(ports.mapSettingsAnswer, nullptr)(record);
        } else {
            ASSERT_TRUE(ports.stretchAnswer) << "no sheet with the language";
            HelpAndStretchRecord record = *ports.stretchShown;
            record.lang = lang;
            std::exchange(ports.stretchAnswer, nullptr)(record);
        }
    }
};

TEST_P(FieldLanguageTest, TheChosenLanguageReachesTheFooterAndTheHelpAtOnce) {
    const LanguageSwitch& k = GetParam();
    putTextsOfBothLanguages();
    ASSERT_NO_FATAL_FAILURE(openAt(k.cube, k.startedIn));
    const HelpLang other = k.chosen == HelpLang::ru ? HelpLang::en : HelpLang::ru;
    // A start already in the chosen language would let the checks below pass without any switch.
    ASSERT_EQ(session().scenario.lang, other);
    const std::optional<std::string> before = c().scenarioFooterLine();
    ASSERT_TRUE(before);
    // A store refused on the way: its message comes after the change, in the new language.
    fake.preferences.failWritesOf("georef_max_order");

    ASSERT_NO_FATAL_FAILURE(chooseInSettings(k.chosen));

    EXPECT_EQ(session().scenario.lang, k.chosen);
    // Expected from both sheets, so the stretch and help settings have to try the refused key too.
    // The language must be in force before the refusal is told.
    EXPECT_EQ(ports.lastToast(), k.chosen == HelpLang::ru
                                     ? "Настройки применены, но не сохранены: файл настроек не "
                                       "принимает изменения"
                                     : "Settings applied; not stored: the settings file takes no "
                                       "changes");
    EXPECT_EQ(c().scenarioFooterLine(), std::optional<std::string>(k.footer)) << "was: " << *before;
    c().showHelp();
    ASSERT_FALSE(ports.helpSheets.empty());
    EXPECT_EQ(ports.helpSheets.back().title, k.helpTitle);
    EXPECT_EQ(shownLines(ports.helpSheets.back()), k.helpLines);
    // The engine is asked through its own copy(), apart from the footer and the help, so the new
    // texts have to reach it as well.
    ASSERT_TRUE(session().scenario.engine);
    EXPECT_EQ(session().scenario.engine->copy().cubeTitle("cube.CP02"), k.engineTitle);
    // The choice holds for this screen: neither it nor the hub's language is stored.
    EXPECT_FALSE(fake.preferences.contains("scenario_help_lang"));
}

// The mode name "Map-plan" reads the same in both languages, while cube titles, labels and lines
// change. The step follows the cube: 1/2 at CP01 and 2/2 at CP02.
INSTANTIATE_TEST_SUITE_P(
    BothWays, FieldLanguageTest,
    ::testing::Values(LanguageSwitch{"EnglishToRussianInTheMapSettings",
                                     "en",
                                     HelpLang::ru,
                                     "CP01",
                                     "Заголовок CP01 · Затем CP01 · D3·T?",
                                     "Map-plan: CP01 Заголовок CP01 (1/2)",
                                     {"Сейчас: Сейчас на CP01", "Дальше: Затем CP01"},
                                     "Заголовок CP02"},
                      LanguageSwitch{"RussianToEnglishInTheMapSettings",
                                     "ru",
                                     HelpLang::en,
                                     "CP01",
                                     "Title CP01 · Then CP01 · D3·T?",
                                     "Map-plan: CP01 Title CP01 (1/2)",
                                     {"Now: Now at CP01", "Next: Then CP01"},
                                     "Title CP02"},
                      LanguageSwitch{"EnglishToRussianInTheStretchSettings",
                                     "en",
                                     HelpLang::ru,
                                     "CP02",
                                     "Заголовок CP02 · Затем CP02 · D3·T?",
                                     "Map-plan: CP02 Заголовок CP02 (2/2)",
                                     {"Сейчас: Сейчас на CP02", "Дальше: Затем CP02"},
                                     "Заголовок CP02"},
                      LanguageSwitch{"RussianToEnglishInTheStretchSettings",
                                     "ru",
                                     HelpLang::en,
                                     "CP02",
                                     "Title CP02 · Then CP02 · D3·T?",
                                     "Map-plan: CP02 Title CP02 (2/2)",
                                     {"Now: Now at CP02", "Next: Then CP02"},
                                     "Title CP02"}),
    [](const ::testing::TestParamInfo<LanguageSwitch>& info) {
        // This becomes part of the test's name, so it must be unique among the cases and hold no
        // spaces or punctuation.
        return std::string(info.param.name);
    });

TEST_F(FieldLanguageTest, ALanguageWhoseTextsDoNotLoadKeepsTheTextsShown) {
    putTextsOfBothLanguages();
    ASSERT_NO_FATAL_FAILURE(openAt("CP01", "en"));
    // Broken after the screen has opened in English, so the load fails at the switch and not at
    // the start.
    fake.assets.put(std::string(ScenarioCopy::assetName(HelpLang::ru)), "{ not json");

    ASSERT_NO_FATAL_FAILURE(chooseInSettings(HelpLang::ru));

    // The screen's own texts follow the choice; the scenario's stay readable, not keys.
    EXPECT_EQ(session().scenario.lang, HelpLang::ru);
    EXPECT_EQ(c().scenarioFooterLine(), "Title CP01 · Then CP01 · D3·T?");
    c().showHelp();
    ASSERT_FALSE(ports.helpSheets.empty());
    // The two sources part here: the labels come from the screen's own texts and turn Russian,
    // while the cube's lines stay in English.
    EXPECT_EQ(shownLines(ports.helpSheets.back()),
              (std::vector<std::string>{"Сейчас: Now at CP01", "Дальше: Then CP01"}));
}

}  // namespace
}  // namespace korvalt::field_test
