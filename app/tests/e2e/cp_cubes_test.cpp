// The map-plan cubes that build the course and the planned route, each worked through its main
// command in the real window the way a user reaches it: a scenario's chain from the hub.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTableView>

#include "app/scenario/map_north_align_session.h"
#include "app/scenario/memory_recall_session.h"
#include "app/scenario/support_features_session.h"
#include "app/tests/e2e/cp_cube_window.h"
#include "app/views/isom_palette_item_views.h"
#include "base/atomic_file_writer.h"

#include <nlohmann/json.hpp>

namespace korvalt {
namespace {

using e2e::CpCubeWindow;
using e2e::kCpControl;
using e2e::kCpFinish;
using e2e::kCpStart;

class CpCubesTest : public CpCubeWindow {};

// S01: the map by File (CP01), the course by presses with its removal and spacing rules (CP02),
// the planned route by Tap, Path and Undo (CP04), the split times typed into the editor (CP06),
// and the optional server cube (CP07) opening its sheet.
TEST_F(CpCubesTest, MapCourseRouteAndSplitTimes) {
    openWindow();
    startMapScenario(QStringLiteral("S01"));
    waitForCube(QStringLiteral("CP01"));
    ASSERT_EQ(stage(), nullptr);
    shot(QStringLiteral("cp_CP01_main"));
    loadMapByFile();
    // A loaded map completes the cube: the chain goes on to the course by itself.
    waitForCube(QStringLiteral("CP02"));
    // The map fills the stage: the picture's pale paper and its green field are seen.
    const QImage map = stageImage();
    const QPoint field = stagePoint({190, 460});
    EXPECT_GT(e2e::cpColourPixels(map, QRect(field - QPoint(5, 5), QSize(11, 11)),
                                  [](const QColor& c) {
                                      return c.green() > 200 && c.red() < 220 && c.blue() < 180;
                                  }),
              60);
    shot(QStringLiteral("cp_CP01_loaded"));

    const QImage empty = stageImage();
    placeCourse();
    // Each mark is drawn where it was pressed.
    const QImage placed = stageImage();
    for (const Pixel& at : {kCpStart, kCpControl, kCpFinish}) {
        const QRect around(stagePoint(at) - QPoint(14, 14), QSize(29, 29));
        EXPECT_GT(e2e::cpChangedPixels(empty, placed, around), 40) << at.x << "," << at.y;
    }
    // A second control; a press inside the first does nothing (only the last can go), a press
    // inside the second takes it away.
    placeAt({400, 150}, QStringLiteral("Control"), QStringLiteral("Control 2"));
    qsizetype from = messages().size();
    pressMap(kCpControl);
    tapTool(QStringLiteral("Control"));
    EXPECT_EQ(messages().size(), from) << shown();
    EXPECT_EQ(session().course.analysisCourse.controls.size(), 3U);
    placeAt({402, 152}, QStringLiteral("Control"), QStringLiteral("Control removed"));
    EXPECT_EQ(session().course.analysisCourse.controls.size(), 2U);
    // The start is not moved onto the finish.
    placeAt({kCpFinish.x + 4, kCpFinish.y}, QStringLiteral("Start"),
            QStringLiteral("Start: too close to Finish (≥2R)"));
    EXPECT_NEAR(session().course.analysisCourse.start->x, kCpStart.x, 1.0);
    shot(QStringLiteral("cp_CP02_main"));

    tapNext();
    waitForCube(QStringLiteral("CP04"));
    // Tap with the tip off every control says so; a click on the control makes it the leg
    // target, and Undo has no bend to take back yet.
    placeAt({500, 520}, QStringLiteral("Tap"),
            QStringLiteral("Tap: tip must be inside KP/Finish circle"));
    from = messages().size();
    pressMap(kCpControl);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Target: KP1 (no time — yellow)"), from)) << shown();
    tapToolFor(QStringLiteral("Undo"), QStringLiteral("Undo: no track points"));
    const QImage before = stageImage();
    pressMap({200, 400});
    // The planned route's first bend is enough for the cube; the chain moves on to CP06 and the
    // route stays drawn through the bend.
    tapTool(QStringLiteral("Path"));
    waitForCube(QStringLiteral("CP06"));
    EXPECT_TRUE(messages().filter(QStringLiteral("Path tip on leg 1 (")).size() == 1) << shown();
    const QPoint bend = stagePoint({175, 425});
    EXPECT_GT(e2e::cpChangedPixels(before, stageImage(), QRect(bend - QPoint(6, 6), QSize(13, 13))),
              10)
        << "no route between the start and the bend";

    // CP06: the split times typed into the editor reach the course.
    tapTool(QStringLiteral("Params"));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("courseParamsEditor")) != nullptr; }))
        << shown();
    // The first row is the start's clock; the control and the finish follow.
    for (const auto& [field, digits] : {std::pair{"time1", "000400"}, {"time2", "001100"}}) {
        QWidget* time = find(QString::fromLatin1(field));
        ASSERT_NE(time, nullptr) << field;
        click(time);
        QTest::keyClicks(time, QString::fromLatin1(digits));
        ui_test::settle();
    }
    shot(QStringLiteral("cp_CP06_editor"));
    from = messages().size();
    clickNamed(QStringLiteral("applyButton"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Params synced to course"), from)) << shown();
    const CourseParamsState& params = session().course.modeParams[WorkMode::mapPlan];
    ASSERT_EQ(params.slots.size(), 1U);
    ASSERT_TRUE(params.slots[0].at.has_value());
    EXPECT_EQ(*params.slots[0].at, std::chrono::minutes(4));
    ASSERT_TRUE(params.finishAt.has_value());
    EXPECT_EQ(*params.finishAt, std::chrono::minutes(11));
    shot(QStringLiteral("cp_CP06_main"));

    // The optional CP07 is left out by Next: the run closes on its Show.
    tapNext();
    waitForCube(QStringLiteral("CE01"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// S02 through CP09: the reference is hidden, Peek shows it and counts, the drawing is refused
// out of order and accepted in order; then CP11 turns the map about a pivot by a typed angle.
TEST_F(CpCubesTest, MemoryRecallThenNorthAlign) {
    openWindow();
    startMapScenario(QStringLiteral("S02"));
    chainMap(QStringLiteral("CP02"));
    placeCourse();
    tapNext();
    pickCube(QStringLiteral("CP09"), QStringLiteral("Memory recall"));
    waitForCube(QStringLiteral("CP09"));
    ASSERT_TRUE(waitFor([&] { return session().modes.memoryRecall != nullptr; })) << shown();

    // The course the user placed is hidden: the control's spot looks like bare map.
    const QRect control(stagePoint(kCpControl) - QPoint(14, 14), QSize(29, 29));
    const QImage hidden = stageImage();
    tapToolFor(QStringLiteral("Peek"), QStringLiteral("Peek"));
    EXPECT_GT(e2e::cpChangedPixels(hidden, stageImage(), control), 40) << "Peek shows no course";
    tapToolFor(QStringLiteral("Continue"), QStringLiteral("Continue"));
    EXPECT_EQ(session().modes.memoryRecall->peekCount(), 1);

    // Out of order first, then the course from memory.
    placeAt({170, 440}, QStringLiteral("Start"), QStringLiteral("Start fixed"));
    pressMap({590, 310});
    QWidget* finish = toolCell(QStringLiteral("Finish"));
    ASSERT_NE(finish, nullptr);
    EXPECT_FALSE(finish->isEnabled()) << "Finish offered before the control";
    placeAt({260, 240}, QStringLiteral("Control"), QStringLiteral("Control 1"));
    placeAt({590, 310}, QStringLiteral("Finish"), QStringLiteral("Finish fixed"));
    EXPECT_EQ(session().modes.memoryRecall->drawnCourse().controls.size(), 2U);
    // The drawing is on the map where it was pressed.
    const QRect drawn(stagePoint({260, 240}) - QPoint(14, 14), QSize(29, 29));
    EXPECT_GT(e2e::cpChangedPixels(hidden, stageImage(), drawn), 40) << "the drawn control";
    shot(QStringLiteral("cp_CP09_main"));

    // On to CP11 (CP10, the other branch, may be asked for first: skipped here).
    tapNext();
    for (int i = 0; i < 2 && cubeShown() != QStringLiteral("CP11"); ++i) {
        if (cubeShown() == QStringLiteral("CP10")) {
            tapNext();
        } else {
            ui_test::settle();
        }
    }
    waitForCube(QStringLiteral("CP11"));
    ASSERT_TRUE(waitFor([&] { return session().modes.mapNorthAlign != nullptr; })) << shown();
    // On the map stage a click does not move the tip; a drag carries it.
    dragTipTo({400, 300});
    tapToolFor(QStringLiteral("Pivot"), QStringLiteral("Pivot set"));
    tapTool(QStringLiteral("Angle = 1deg"));
    typeInto(QStringLiteral("angleField"), QStringLiteral("90"));
    clickNamed(QStringLiteral("okButton"));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("mapStepAngleDialog")) == nullptr; }));
    EXPECT_NE(toolCell(QStringLiteral("Angle = 90deg")), nullptr) << shown();
    const Pixel startBefore = *session().course.analysisCourse.start;
    const QImage unturned = stageImage();
    tapToolFor(QStringLiteral("Rotate"), QStringLiteral("Rotated -90°"));
    // The course turned a quarter about the pivot: (150, 450) around (400, 300) by -90°.
    const Pixel startAfter = *session().course.analysisCourse.start;
    EXPECT_NEAR(startAfter.x, 400 + (startBefore.y - 300), 0.5)
        << startBefore.x << "," << startBefore.y << " -> " << startAfter.x << "," << startAfter.y;
    EXPECT_NEAR(startAfter.y, 300 - (startBefore.x - 400), 0.5);
    EXPECT_GT(e2e::cpChangedPixels(unturned, stageImage(),
                                   QRect(stagePoint(startAfter) - QPoint(12, 12), QSize(25, 25))),
              40)
        << "the turned start is not drawn where it went";
    shot(QStringLiteral("cp_CP11_main"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// S02 through CP10 with its filters: Type narrows the palette, a press puts the cross, the
// palette's symbol is its code, and Next point moves to the finish.
TEST_F(CpCubesTest, SupportFeaturesWithTheSymbolPalette) {
    openWindow();
    startMapScenario(QStringLiteral("S02"));
    chainMap(QStringLiteral("CP02"));
    placeCourse();
    tapNext();
    pickCube(QStringLiteral("CP10"), QStringLiteral("Support features"));
    waitForCube(QStringLiteral("CP10"));
    ASSERT_TRUE(waitFor([&] { return session().modes.supportFeatures != nullptr; })) << shown();

    tapTool(QStringLiteral("Type"));
    clickNamed(QStringLiteral("choice_L"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Type L"))) << shown();

    const Pixel cross{300, 230};
    pressMap(cross);
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("isomPalette")) != nullptr; })) << shown();
    auto* table = find<QTableView>(QStringLiteral("isomPaletteTable"));
    ASSERT_NE(table, nullptr);
    // The first symbol the filtered palette lists.
    QModelIndex symbol;
    for (int row = 0; row < table->model()->rowCount() && !symbol.isValid(); ++row) {
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            const QModelIndex at = table->model()->index(row, column);
            if (!at.data(kIsomCodeRole).toString().isEmpty()) {
                symbol = at;
                break;
            }
        }
    }
    ASSERT_TRUE(symbol.isValid()) << "the palette lists no symbol of type L";
    const QString code = symbol.data(kIsomCodeRole).toString();
    shot(QStringLiteral("cp_CP10_palette"));
    const qsizetype from = messages().size();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(symbol).center());
    ui_test::settle();
    ASSERT_TRUE(waitForMessage(code, from)) << shown();
    const auto marks = session().modes.supportFeatures->marksOf("control:1");
    ASSERT_EQ(marks.size(), 1U);
    EXPECT_EQ(marks[0].isomCode, code.toStdString());

    tapTool(QStringLiteral("Next point"));
    ASSERT_TRUE(waitFor([&] {
        return !messages().isEmpty() && messages().last().endsWith(QStringLiteral(" · F"));
    })) << shown();
    shot(QStringLiteral("cp_CP10_main"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// S05 through CP03: a landmark planned at a press, with its hint prompt answered.
TEST_F(CpCubesTest, PlannedLandmark) {
    openWindow();
    startMapScenario(QStringLiteral("S05"), QStringLiteral("fieldWithMap"));
    chainMap(QStringLiteral("CP03"));
    const Pixel at{330, 300};
    const qsizetype from = messages().size();
    // The press puts the tip there; only the landmark itself may change the picture after it.
    pressMap(at);
    const QImage before = stageImage();
    tapTool(QStringLiteral("Landmark"));
    QWidget* hint = nullptr;
    ASSERT_TRUE(waitFor([&] { return (hint = find(QStringLiteral("landmarkHintField"))); }));
    QTest::keyClicks(hint, QStringLiteral("boulder"));
    clickNamed(QStringLiteral("okButton"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Landmark L#1 planned"), from)) << shown();
    ASSERT_EQ(session().georef.landmarks.size(), 1U);
    EXPECT_EQ(session().georef.landmarks[0].hintText, std::optional<std::string>("boulder"));
    EXPECT_GT(e2e::cpChangedPixels(before, stageImage(),
                                   QRect(stagePoint(at) - QPoint(12, 12), QSize(25, 25))),
              40)
        << "the landmark is not drawn where it was planned";
    shot(QStringLiteral("cp_CP03_main"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// CP17 started alone: a stored memorial track picked with Track, its two waypoints bound to
// presses on the map, and the track drawn between them.
TEST_F(CpCubesTest, MemorialTrackBoundToTheMap) {
    const nlohmann::json track{
        {"id", "t-ridge"},
        {"title", "Ridge loop"},
        {"track",
         {{{"lat", 59.3300}, {"lon", 18.0600}},
          {{"lat", 59.3305}, {"lon", 18.0610}},
          {{"lat", 59.3310}, {"lon", 18.0620}}}},
        {"waypoints",
         {{{"id", "w1"}, {"name", "Gate"}, {"lat", 59.3300}, {"lon", 18.0600}},
          {{"id", "w2"}, {"name", "Cairn"}, {"lat", 59.3310}, {"lon", 18.0620}}}}};
    const std::filesystem::path file =
        folders().documents() / "korvalt" / "memorial_tracks" / "catalog.json";
    std::filesystem::create_directories(file.parent_path());
    writeFileAtomically(file, nlohmann::json{{"version", 1}, {"items", {track}}}.dump(1));

    openWindow();
    startBrowserCube(QStringLiteral("CP17"));
    loadMapByFile();
    tapTool(QStringLiteral("Track"));
    pickCube(QStringLiteral("Ridge loop"), QStringLiteral("Ridge loop · 2 wp"));
    ASSERT_TRUE(waitFor([&] { return session().memorials.cp17Track.has_value(); })) << shown();
    const QImage before = stageImage();
    placeAt({200, 450}, QStringLiteral("Bind"), QStringLiteral("Bind 1/2"));
    tapTool(QStringLiteral("WP"));
    placeAt({600, 150}, QStringLiteral("Bind"), QStringLiteral("Bind 2/2"));
    // The track runs between the two bound points.
    const QRect middle(stagePoint({400, 300}) - QPoint(8, 8), QSize(17, 17));
    EXPECT_GT(e2e::cpChangedPixels(before, stageImage(), middle), 10) << "no track between binds";
    shot(QStringLiteral("cp_CP17_main"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// CP17 with a track built in CF42 from one place picked twice: its two waypoints share an id.
// WP steps past the repeated place to the next one, binding it draws the track, and Next opens.
TEST_F(CpCubesTest, MemorialTrackThatPassesAPlaceTwice) {
    const nlohmann::json oak{
        {"id", "mem-oak"}, {"name", "Old oak"},         {"lat", 59.3300},
        {"lon", 18.0600},  {"source", "memorial_copy"}, {"sourceMemorialId", "oak"}};
    nlohmann::json spring = oak;
    spring["id"] = "mem-spring";
    spring["name"] = "Spring";
    spring["lat"] = 59.3310;
    spring["lon"] = 18.0620;
    spring["sourceMemorialId"] = "spring";
    const nlohmann::json track{{"id", "t-twice"},
                               {"title", "Oak twice"},
                               {"track",
                                {{{"lat", 59.3300}, {"lon", 18.0600}},
                                 {{"lat", 59.3305}, {"lon", 18.0610}},
                                 {{"lat", 59.3300}, {"lon", 18.0600}},
                                 {{"lat", 59.3310}, {"lon", 18.0620}}}},
                               {"waypoints", {oak, oak, spring}}};
    const std::filesystem::path file =
        folders().documents() / "korvalt" / "memorial_tracks" / "catalog.json";
    std::filesystem::create_directories(file.parent_path());
    writeFileAtomically(file, nlohmann::json{{"version", 1}, {"items", {track}}}.dump(1));

    openWindow();
    startBrowserCube(QStringLiteral("CP17"));
    loadMapByFile();
    tapTool(QStringLiteral("Track"));
    pickCube(QStringLiteral("Oak twice"), QStringLiteral("Oak twice · 3 wp"));
    ASSERT_TRUE(waitFor([&] { return session().memorials.cp17Track.has_value(); })) << shown();
    const QImage before = stageImage();
    placeAt({200, 450}, QStringLiteral("Bind"), QStringLiteral("Bind 1/3"));
    QWidget* next = find(QStringLiteral("nextCell"));
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->isEnabled());
    // Past the second pass of the oak to the spring.
    tapTool(QStringLiteral("WP"));
    tapTool(QStringLiteral("WP"));
    placeAt({600, 150}, QStringLiteral("Bind"), QStringLiteral("Bind 2/3"));
    const QRect middle(stagePoint({400, 300}) - QPoint(8, 8), QSize(17, 17));
    EXPECT_GT(e2e::cpChangedPixels(before, stageImage(), middle), 10) << "no track between binds";
    shot(QStringLiteral("cp_CP17_place_twice"));
    ASSERT_TRUE(waitFor([&] {
        QWidget* cell = find(QStringLiteral("nextCell"));
        return cell != nullptr && cell->isEnabled();
    })) << "Next stays shut; "
        << shown();
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// CP07 started alone: its server command opens the server sheet over the loaded map.
TEST_F(CpCubesTest, ServerMetricsSheet) {
    openWindow();
    startBrowserCube(QStringLiteral("CP07"));
    loadMapByFile();
    tapTool(QStringLiteral("Server"));
    // Signed out, the sheet asks for the login first.
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("serverSheet")) != nullptr; }))
        << "Server opened no server sheet; " << shown();
    EXPECT_NE(find(QStringLiteral("signedOutForm")), nullptr);
    shot(QStringLiteral("cp_CP07_main"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
