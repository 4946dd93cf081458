#include "app/field/tool_command_model.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "app/scenario/cube_action_keys.h"

namespace korvalt {
namespace {

FieldAction cmd(std::string label) {
    FieldAction a;
    a.label = std::move(label);
    a.onTap = [] {};
    return a;
}

std::vector<std::string> labels(const std::vector<FieldAction>& row) {
    std::vector<std::string> out;
    for (const auto& a : row) {
        out.push_back(a.label);
    }
    return out;
}

// Scenario texts loaded, but without "action.stop": the table answers the key itself.
const ScenarioCopy kTexts({{"action.finishSearch", "Поиск окончен"}, {"action.next", "Дальше"}});

struct KeyCase {
    const char* key;
    const char* label;
    bool playing;
    bool withTexts;
    bool matches;
};

// "angle_Angle7deg_matches", "cancel_PlayRu_playing_matches": the key, the label's ASCII letters
// and digits ("Ru" where it has others), the conditions and the expected answer.
std::string keyCaseName(const KeyCase& c) {
    std::string label;
    bool other = false;
    for (const char ch : std::string_view(c.label)) {
        if (std::isalnum(static_cast<unsigned char>(ch)) != 0) {
            label.push_back(ch);
        } else {
            other = other || static_cast<unsigned char>(ch) >= 0x80;
        }
    }
    return std::string(c.key) + "_" + label + (other ? "Ru" : "") + (c.playing ? "_playing" : "") +
           (c.withTexts ? "_texts" : "") + (c.matches ? "_matches" : "_differs");
}

// A failing case names itself as its test does, rather than by the bytes of its pointers.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << keyCaseName(c);
}

class KeyMatching : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyMatching, ComparesTheLabelByTheKeysRule) {
    const auto& c = GetParam();
    EXPECT_EQ(actionMatchesCubeKey(cmd(c.label), c.key, c.playing, c.withTexts ? &kTexts : nullptr),
              c.matches)
        << c.key << " / " << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyMatching,
    ::testing::Values(
        KeyCase{"angle", "Angle = 7deg", false, false, true},
        KeyCase{"angle", "Угол = 3градус", false, false, true},
        KeyCase{"angle", "Angle", false, false, false},
        KeyCase{"play", "Play:track", false, false, true},
        KeyCase{"play", "Play:track", true, false, false},
        KeyCase{"play", "Cancel", false, false, true},
        KeyCase{"cancel", "Cancel", false, false, true},
        KeyCase{"cancel", "Play:трек", true, false, true},
        KeyCase{"cancel", "Play:track", false, false, false},
        KeyCase{"hideMap", "Show map", false, false, true},
        KeyCase{"hideMap", "Hide map", false, false, true},
        KeyCase{"hideMap", "Спрятать карту", false, false, true},
        KeyCase{"showMap", "Show map", false, false, true},
        KeyCase{"showMap", "Hide map", false, false, false},
        KeyCase{"show", "Show: GPS", false, false, true},
        KeyCase{"show", "Show map", false, false, false},
        KeyCase{"stop", "action.stop", false, true, true},
        KeyCase{"stop", "Стоп", false, true, true}, KeyCase{"stop", "Stop R", false, false, false},
        KeyCase{"finishSearch", "Finish search", false, false, true},
        KeyCase{"finishSearch", "Finish search", false, true, false},
        KeyCase{"finishSearch", "Поиск окончен", false, true, true},
        KeyCase{"next", "Next", false, false, true}, KeyCase{"next", "Next", false, true, false},
        KeyCase{"know", "Я знаю", false, true, true},
        KeyCase{"know", "action.iKnow", false, true, true},
        KeyCase{"dontKnow", "I know", false, false, false},
        KeyCase{"rotate", "Rotate", false, false, true},
        KeyCase{"rotate", "Rotate left", false, false, false},
        KeyCase{"rotateDir", "Вращать вправо", false, false, true},
        KeyCase{"peek", "Подсмотреть", false, false, true},
        KeyCase{"peek", "Peek ", false, false, false},
        KeyCase{"start", "Start", false, false, true},
        KeyCase{"start", "Start from", false, false, false},
        KeyCase{"startFrom", "Старт с", false, false, true},
        KeyCase{"gpsFit", "Подгонка GPS", false, false, true},
        KeyCase{"draw", "Нарисовать", false, false, true},
        KeyCase{"compare", "Compare", false, false, true},
        KeyCase{"skipM", "Skip M", false, false, true}, KeyCase{"skipM", "M-2", false, false, true},
        KeyCase{"skipM", "Map-plan", false, false, false},
        KeyCase{"run", "Бег", false, false, true}, KeyCase{"run", "Stop", false, false, true},
        KeyCase{"mark", "Отметить", false, false, true}, KeyCase{"wp", "WP", false, false, true},
        KeyCase{"wp", "Waypoint", false, false, false},
        KeyCase{"syncPx", "Sync px", false, false, true},
        KeyCase{"mapPlan", "Map-plan", false, false, true},
        KeyCase{"gpsFact", "GPS-fact", false, false, true},
        KeyCase{"modeGps", "Gps", false, false, false},
        KeyCase{"gpsCopy", "Gps", false, false, true},
        KeyCase{"export", "Export", false, false, true},
        KeyCase{"noSuchKey", "Export", false, false, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return keyCaseName(info.param); });

TEST(KeyTable, KnowsEveryKeyACubeMayListAndNoOther) {
    const auto known = knownCubeActionKeys();
    for (const auto key : kCubeActionKeys) {
        EXPECT_NE(std::find(known.begin(), known.end(), key), known.end()) << key;
    }
    EXPECT_EQ(known.size(), kCubeActionKeys.size());
}

// Every key with a label it names and a near miss it must not take, without scenario texts and
// no replay running.
TEST(KeyTable, EveryKeyNamesItsCommandAndNotItsNeighbour) {
    const std::map<std::string_view, std::pair<const char*, const char*>> cases{
        {"camera", {"Camera", "Photo"}},
        {"file", {"File", "Files"}},
        {"server", {"Server", "Save server"}},
        {"skarbo", {"skarbo", "Skarbo"}},
        {"import", {"Import", "Export"}},
        {"export", {"Export", "Import"}},
        {"record", {"Record", "Recording"}},
        {"stopR", {"Stop R", "Stop"}},
        {"test", {"Test", "Tests"}},
        {"gpsCopy", {"Gps", "GPS"}},
        {"brownian", {"Brownian", "Brown"}},
        {"tap", {"Tap", "Tap "}},
        {"path", {"Path", "Paths"}},
        {"undo", {"Undo", "Redo"}},
        {"start", {"Start", "Start from"}},
        {"finish", {"Finish", "Finish search"}},
        {"control", {"Control", "Control 1"}},
        {"length", {"Length", "L = 5.0 km"}},
        {"params", {"Params", "Course params"}},
        {"landmark", {"Landmark", "Landmarks"}},
        {"peek", {"Подсмотреть", "Peek "}},
        {"continue", {"Продолжить", "Next"}},
        {"nextPoint", {"Следующая точка", "Next"}},
        {"category", {"Категория", "Type"}},
        {"type", {"Тип", "Category"}},
        {"selected", {"Выбранные", "Select"}},
        {"place", {"Крест", "Landmark"}},
        {"pivot", {"Точка вращения", "Rotate"}},
        {"rotate", {"Повернуть", "Rotate left"}},
        {"peekRun", {"Карта на бегу", "Map"}},
        {"setCourse", {"Курс", "Set course now"}},
        {"readGps", {"Считать GPS", "GPS"}},
        {"photo", {"Фото", "Camera"}},
        {"remember", {"Запомнить", "Memorial"}},
        {"radius", {"Радиус", "Radar"}},
        {"others", {"Другие", "Other"}},
        {"saveServer", {"На сервер", "Save"}},
        {"share", {"Share", "Share "}},
        {"modeGps", {"GPS", "GPS-fact"}},
        {"round", {"Раунд", "Rounds"}},
        {"landmarks", {"Ориентиры", "Landmark"}},
        {"rotateDir", {"Rotate right", "Rotate"}},
        {"angle", {"Угол = 3градус", "Angle"}},
        {"hideMap", {"Показать карту", "Map while running"}},
        {"showMap", {"Show map", "Hide map"}},
        {"show", {"Show: GPS", "Show map"}},
        {"play", {"Play:track", "Share"}},
        {"cancel", {"Cancel", "Play:track"}},
        {"finishSearch", {"Finish search", "Finish"}},
        {"next", {"Next", "Next point"}},
        {"back", {"Back", "Undo"}},
        {"know", {"I know", "I don't know"}},
        {"dontKnow", {"Я не знаю", "I know"}},
        {"stop", {"Stop", "Stop R"}},
        {"compare", {"Compare", "Share"}},
        {"startFrom", {"Start from", "Start"}},
        {"gpsFit", {"GPS fit", "GPS"}},
        {"draw", {"Draw", "Drawn"}},
        {"skipM", {"M-1", "Map-plan"}},
        {"waypoint", {"Точка", "WP"}},
        {"memorial", {"Память", "Memorials"}},
        {"save", {"Сохранить", "Save server"}},
        {"track", {"Трек", "Tracks"}},
        {"wp", {"WP", "Waypoint"}},
        {"bind", {"Привязать", "Bind "}},
        {"run", {"Стоп", "Running"}},
        {"view", {"Вид", "Show"}},
        {"mark", {"Отметить", "Mark all"}},
        {"syncPx", {"Sync px", "Sync"}},
        {"mapPlan", {"Map-plan", "Map"}},
        {"gpsFact", {"GPS-fact", "GPS"}},
    };
    for (const auto key : kCubeActionKeys) {
        const auto it = cases.find(key);
        ASSERT_NE(it, cases.end()) << key << " has no case";
        EXPECT_TRUE(actionMatchesCubeKey(cmd(it->second.first), key, false, nullptr)) << key;
        EXPECT_FALSE(actionMatchesCubeKey(cmd(it->second.second), key, false, nullptr)) << key;
    }
    EXPECT_EQ(cases.size(), kCubeActionKeys.size());
}

// A play row as its stage builds it, labels only.
std::vector<FieldAction> playRow(bool playing) {
    return {cmd("Show"),    cmd(playing ? "Cancel" : "Play:track"),
            cmd("Compare"), cmd("Start from"),
            cmd("GPS fit"), cmd("Share")};
}

struct RowFixture {
    CubeDef cube;
    CubeActionInputs in;
    std::map<FieldStage, std::vector<std::string>> rows;

    RowFixture() {
        in.availability = {.hasShowOption = true, .playing = false, .playableTrack = true};
        in.stageRow = [this](FieldStage stage) {
            if (stage == FieldStage::play) {
                return playRow(in.availability.playing);
            }
            std::vector<FieldAction> row;
            for (const auto& l : rows[stage]) {
                row.push_back(cmd(l));
            }
            return row;
        };
    }
    CubeActionInputs& withCube(std::string id, FieldStage stage, std::vector<std::string> keys,
                               std::string family = "map") {
        cube.id = std::move(id);
        cube.stage = stage;
        cube.actions = std::move(keys);
        cube.family = std::move(family);
        in.cube = &cube;
        return in;
    }
};

TEST(CubeActions, WithoutACubeOnAnOpenRouteTheRowIsEmpty) {
    RowFixture f;
    f.in.scenarioLoaded = true;
    f.rows[FieldStage::course] = {"Start", "Finish"};
    EXPECT_TRUE(cubeActions(f.in).empty());
}

TEST(CubeActions, ACompletedRunOffersOnlyTheCloseOfRunMenu) {
    RowFixture f;
    f.in.scenarioLoaded = true;
    f.in.progressCompleted = true;
    // The play stage's analysis commands come along, since no other row reaches them, and so
    // does the scenario's Export, waiting for the map.
    auto row = cubeActions(f.in);
    EXPECT_EQ(labels(row), (std::vector<std::string>{"Show", "Play:track", "Compare", "Start from",
                                                     "GPS fit", "Share", "Export"}));
    EXPECT_FALSE(row.back().enabled);
    f.in.mapReady = true;
    EXPECT_TRUE(cubeActions(f.in).back().enabled);

    // A playExport cube gives the same menu whatever its keys, here while a replay runs.
    f.withCube("CE09", FieldStage::play, {"compare", "export"}, "playExport");
    f.in.progressCompleted = false;
    f.in.availability.playing = true;
    EXPECT_EQ(labels(cubeActions(f.in)),
              (std::vector<std::string>{"Show", "Cancel", "Compare", "Start from", "GPS fit",
                                        "Share", "Export"}));

    // The Show and Play filters still apply to the menu.
    f.in.availability = {.hasShowOption = false, .playing = false, .playableTrack = false};
    EXPECT_EQ(labels(cubeActions(f.in)),
              (std::vector<std::string>{"Compare", "Start from", "GPS fit", "Share", "Export"}));
}

TEST(CubeActions, TheRowIsBuiltForTheCubesOwnStage) {
    RowFixture f;
    f.rows[FieldStage::track] = {"Gps", "Tap", "Path"};
    f.rows[FieldStage::course] = {"Start", "Finish"};
    f.withCube("CP05", FieldStage::track, {"tap", "path", "start"});
    EXPECT_EQ(labels(cubeActions(f.in)), (std::vector<std::string>{"Tap", "Path"}));
}

TEST(CubeActions, KeysOfAnotherOperatingSystemNameNothing) {
    RowFixture f;
    f.rows[FieldStage::course] = {"Start", "Finish"};
    f.withCube("CP05", FieldStage::course, {"start", "finish"});
    f.cube.actionsByOs["finish"] = {"android", "ios"};
    f.cube.actionsByOs["start"] = {"windows"};
    EXPECT_EQ(labels(cubeActions(f.in)), (std::vector<std::string>{"Start"}));
}

TEST(CubeActions, FinishSearchComesAfterTheOffersAndBeforeExport) {
    RowFixture f;
    f.in.scenarioLoaded = true;
    f.in.terminalOffers = true;
    f.in.showOfferAllowed = true;
    f.rows[FieldStage::map] = {"File", "Server"};
    f.withCube("CF05", FieldStage::map, {"file", "finishSearch"});
    int finished = 0;
    f.in.onFinishHuntSearch = [&] { ++finished; };
    const auto row = cubeActions(f.in);
    EXPECT_EQ(labels(row), (std::vector<std::string>{"File", "Show", "Finish search", "Export"}));
    row[2].onTap();
    EXPECT_EQ(finished, 1);
    // Export waits for the map image and its file.
    EXPECT_FALSE(row[3].enabled);

    f.cube.actions = {"file"};
    EXPECT_EQ(labels(cubeActions(f.in)), (std::vector<std::string>{"File", "Show", "Export"}));
}

TEST(CubeActions, ScenarioOffersNeitherASecondExportNorImportNorUnavailableShowPlay) {
    RowFixture f;
    f.in.scenarioLoaded = true;
    f.in.mapReady = true;
    f.rows[FieldStage::track] = {"Import", "Export", "Show: GPS", "Play:track", "Tap"};
    f.withCube("CF10", FieldStage::track, {"import", "export", "show", "play", "tap"});
    EXPECT_EQ(labels(cubeActions(f.in)),
              (std::vector<std::string>{"Export", "Show: GPS", "Play:track", "Tap"}));

    // Show leaves while there is nothing to show, even though the cube lists it; Play leaves
    // without a track to replay.
    f.in.availability = {.hasShowOption = false, .playing = false, .playableTrack = false};
    EXPECT_EQ(labels(cubeActions(f.in)), (std::vector<std::string>{"Export", "Tap"}));
    // A running replay keeps its Cancel.
    f.in.availability.playing = true;
    f.rows[FieldStage::track] = {"Cancel", "Tap"};
    f.cube.actions = {"cancel", "tap"};
    EXPECT_EQ(labels(cubeActions(f.in)), (std::vector<std::string>{"Cancel", "Tap", "Export"}));
}

TEST(CubeActions, TheScenariosShowAndPlayOffersDoNotRepeatTheCubesOwn) {
    RowFixture f;
    f.in.scenarioLoaded = true;
    f.in.terminalOffers = true;
    f.in.showOfferAllowed = true;
    f.in.playOfferAllowed = true;
    f.rows[FieldStage::track] = {"Show", "Tap"};
    f.withCube("CP07", FieldStage::track, {"show", "tap"});
    const auto row = cubeActions(f.in);
    EXPECT_EQ(labels(row), (std::vector<std::string>{"Show", "Tap", "Play:track", "Export"}));
    EXPECT_EQ(row[2].icon, IconId::play);
}

TEST(CubeActions, PlayLabelFollowsTheReplayAndTheLanguage) {
    EXPECT_EQ(playActionLabel(true, HelpLang::ru), "Cancel");
    EXPECT_EQ(playActionLabel(false, HelpLang::ru), "Play:трек");
    EXPECT_EQ(playActionLabel(false, HelpLang::en), "Play:track");
}

}  // namespace
}  // namespace korvalt
