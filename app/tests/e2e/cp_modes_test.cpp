// The map-plan training modes (corridor, map windows, home run, marking) worked through their
// main commands in the real window: through a scenario's chain, and started alone from the cube
// browser, where the cube must itself offer what its mode waits for.

#include <gtest/gtest.h>

#include <QLabel>

#include <chrono>

#include "app/field/map_pointer_router.h"
#include "app/scenario/home_run_session.h"
#include "app/scenario/marking_session.h"
#include "app/tests/e2e/cp_cube_window.h"
#include "app/views/field_top_bar.h"

namespace korvalt {
namespace {

using e2e::CpCubeWindow;
using e2e::kCpControl;
using e2e::kCpFinish;
using e2e::kCpStart;

class CpModesTest : public CpCubeWindow {
  protected:
    // Answers a mode's parameter sheet; a paced mode gets a short course, so that its runner
    // gets somewhere within a few seconds.
    void answerModeSheet(const QString& title, bool shortCourse = true) {
        QLabel* heading = nullptr;
        ASSERT_TRUE(waitFor([&] { return (heading = find<QLabel>(QStringLiteral("sheetTitle"))); }))
            << "no " << title.toStdString() << "; " << shown();
        EXPECT_EQ(heading->text(), title);
        if (shortCourse && find(QStringLiteral("lengthField")) != nullptr) {
            typeInto(QStringLiteral("lengthField"), QStringLiteral("0.01"));
        }
        clickNamed(QStringLiteral("okButton"));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("sheetTitle")) == nullptr; }));
    }

    // Tap on the control, a bend, then Path: the planned route of the first leg.
    void drawFirstLeg() {
        qsizetype from = messages().size();
        pressMap(kCpControl);
        ASSERT_TRUE(waitForMessage(QStringLiteral("Target: KP1 (no time — yellow)"), from))
            << shown();
        from = messages().size();
        pressMap({200, 400});
        tapTool(QStringLiteral("Path"));
        ASSERT_TRUE(waitFor([&] {
            return !messages().mid(from).filter(QStringLiteral("Path tip on leg 1 (")).isEmpty();
        })) << shown();
    }

    // The map, then the course, along a map scenario up to its training cube's pick.
    void mapAndCourse(const QString& scenario) {
        startMapScenario(scenario);
        chainMap(QStringLiteral("CP02"));
        placeCourse();
    }
};

// S06 with each marking variant: the planned route, the sheet, the run, the mark by a press.
class CpMarkingTest : public CpModesTest,
                      public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(CpMarkingTest, MarksTheControlOnThePlannedRoute) {
    const QString cube = QString::fromLatin1(GetParam().first);
    openWindow();
    mapAndCourse(QStringLiteral("S06"));
    tapNext();
    waitForCube(QStringLiteral("CP04"));
    drawFirstLeg();
    // The route goes on to the first marking variant by itself; the other one is picked with a
    // tap on the cube code, after its sheet is closed.
    ASSERT_TRUE(waitFor([&] { return cubeShown() != QStringLiteral("CP04"); })) << shown();
    if (cubeShown() != cube) {
        clickNamed(QStringLiteral("cancelButton"));
        clickNamed(QStringLiteral("cubeCode"));
        pickCube(cube, QString::fromUtf8(GetParam().second));
    }
    waitForCube(cube);
    answerModeSheet(QStringLiteral("Marking — params"));
    markTheControl(QStringLiteral("cp_") + cube + QStringLiteral("_main"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cubes, CpMarkingTest,
                         ::testing::Values(std::pair{"CP16", "Marking run"},
                                           std::pair{"CP18", "Marking run with the line"}),
                         [](const auto& info) { return std::string(info.param.first); });

// S07: both narrow views in turn (the corridor, then the map windows, each hiding the map
// away from the course while the route is drawn), then the home run steered by a drag with the
// map hidden until the runner finds the control.
TEST_F(CpModesTest, CorridorWindowsThenHomeRun) {
    openWindow();
    mapAndCourse(QStringLiteral("S07"));
    tapNext();
    pickCube(QStringLiteral("CP14"), QStringLiteral("Corridor"));
    waitForCube(QStringLiteral("CP14"));
    const QImage open = stageImage();
    const QRect far(stagePoint({720, 560}) - QPoint(10, 10), QSize(21, 21));
    answerModeSheet(QStringLiteral("Corridor parameters"), false);
    ASSERT_TRUE(waitFor([&] { return session().modes.corridor != nullptr; })) << shown();
    // Far from the course the map is covered; along the first leg it is seen.
    const QImage corridor = stageImage();
    EXPECT_GT(e2e::cpChangedPixels(open, corridor, far), 300) << "the corridor hides nothing";
    const QRect alongLeg(stagePoint({200, 350}) - QPoint(2, 2), QSize(5, 5));
    EXPECT_LT(e2e::cpChangedPixels(open, corridor, alongLeg), 5) << "the corridor is shut";
    drawFirstLeg();
    shot(QStringLiteral("cp_CP14_main"));

    // Next goes on to the other narrow view of the pair.
    tapNext();
    waitForCube(QStringLiteral("CP15"));
    answerModeSheet(QStringLiteral("Window-O parameters"), false);
    ASSERT_TRUE(waitFor([&] { return session().modes.mapWindows != nullptr; })) << shown();
    EXPECT_GT(e2e::cpChangedPixels(open, stageImage(), far), 300) << "no map is hidden";
    shot(QStringLiteral("cp_CP15_main"));

    if (cubeShown() == QStringLiteral("CP15")) {
        tapNext();
    }
    waitForCube(QStringLiteral("CP12"));
    answerModeSheet(QStringLiteral("Home-run parameters"));
    ASSERT_TRUE(waitFor([&] { return session().modes.homeRun != nullptr; })) << shown();
    // The runner faces the first control; hiding the map sets it running there.
    const QImage shownMap = stageImage();
    qsizetype from = messages().size();
    tapTool(QStringLiteral("Hide map"));
    ASSERT_TRUE(
        waitFor([&] { return session().modes.homeRun->mapMode() == HomeRunMapMode::hide; }));
    // Behind the runner the map is dark.
    const QRect behind(stagePoint({60, 580}) - QPoint(10, 10), QSize(21, 21));
    EXPECT_GT(e2e::cpChangedPixels(shownMap, stageImage(), behind), 300) << "the map is not hidden";
    shot(QStringLiteral("cp_CP12_hidden"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Found: KP1"), from)) << shown();
    // The user takes the find in before steering on: a drag pressed as the frame showing it came
    // was made before it could be seen, and would leave the find on the message line.
    ASSERT_TRUE(waitFor([&] { return session().modes.homeRunFindShownAt.has_value(); }));
    QTest::qWait(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      MapPointerRouter::kHomeRunFindSeenAfter)
                                      .count()) +
                 100);
    // The find brought the map back and stopped the runner: the tool row offers Hide map again,
    // and a drag gives the runner its next direction.
    ASSERT_EQ(session().modes.homeRun->mapMode(), HomeRunMapMode::show);
    ASSERT_TRUE(waitFor([&] { return toolCell(QStringLiteral("Hide map")) != nullptr; }))
        << shown();
    from = messages().size();
    dragMap(kCpControl, {(kCpControl.x + kCpFinish.x) / 2, (kCpControl.y + kCpFinish.y) / 2});
    ASSERT_TRUE(waitForMessage(QStringLiteral("Course set"), from)) << shown();
    shot(QStringLiteral("cp_CP12_main"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// On a paced cube every release of a press on the stage changes the pace: a short press nudges
// it by a tenth of the baseline, slower in the left half of the stage and faster in the right,
// a press held half a second or more jumps to the slowest or the fastest pace; the "V=" line
// under the dial shows the baseline over the pace.
TEST_F(CpModesTest, PressesOnThePacedStageSetThePace) {
    openWindow();
    startBrowserCube(QStringLiteral("CP12"));
    loadMapByFile();
    placeAt(kCpStart, QStringLiteral("Start"), QStringLiteral("Start fixed"));
    placeAt(kCpFinish, QStringLiteral("Finish"), QStringLiteral("Finish marked"));
    answerModeSheet(QStringLiteral("Home-run parameters"));
    ASSERT_TRUE(waitFor([&] { return session().modes.homeRun != nullptr; })) << shown();
    auto* bar = window().findChild<FieldTopBar*>();
    ASSERT_NE(bar, nullptr);
    const auto paceShown = [&] {
        return QString::fromStdString(bar->barLayout().paceLabel.value_or(""));
    };
    ASSERT_EQ(paceShown(), QStringLiteral("V=1.00"));
    struct Press {
        const char* what;
        bool left;
        bool held;
        const char* pace;
    };
    const Press presses[] = {
        {"short, left half", true, false, "V=0.91"},
        {"short, right half", false, false, "V=1.00"},
        {"held, left half", true, true, "V=0.56"},
        {"held, right half", false, true, "V=1.25"},
        {"short, left half from the fastest", true, false, "V=1.11"},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.what);
        QWidget* w = stage();
        const QPoint at(press.left ? w->width() / 4 : w->width() * 3 / 4, w->height() / 2);
        QTest::mousePress(w, Qt::LeftButton, {}, at);
        if (press.held) {
            QTest::qWait(600);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
        ui_test::settle();
        EXPECT_TRUE(waitFor([&] { return paceShown() == QString::fromLatin1(press.pace); }))
            << paceShown().toStdString();
    }
    shot(QStringLiteral("cp_CP12_pace"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// Started alone from the cube browser, a mode that runs on a course (and the marking runner on a
// planned route) offers the course stage's commands until its course has what the mode needs,
// and then the route tools, so that the mode can start at all.
class CpAloneTest : public CpModesTest,
                    public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(CpAloneTest, OffersWhatItsModeWaitsFor) {
    const QString cube = QString::fromLatin1(GetParam().first);
    const QString sheet = QString::fromUtf8(GetParam().second);
    const bool marking = cube != QStringLiteral("CP12");
    // Of the course's and the route's commands, those the row shows now.
    const auto offered = [&] {
        QStringList labels;
        for (const char* label :
             {"Start", "Control", "Finish", "Params", "Landmark", "Tap", "Path", "Undo"}) {
            if (toolCell(QString::fromLatin1(label)) != nullptr) {
                labels << QString::fromLatin1(label);
            }
        }
        return labels.join(QLatin1Char(',')).toStdString();
    };
    openWindow();
    startBrowserCube(cube);
    loadMapByFile();
    shot(QStringLiteral("cp_") + cube + QStringLiteral("_alone_map"));
    // The marking run places its course first: the route tools wait for a start and a finish.
    const auto offersCourseOnly = [&] {
        return waitFor([&] { return offered() == "Start,Control,Finish"; });
    };
    EXPECT_TRUE(offersCourseOnly()) << offered();
    placeAt(kCpStart, QStringLiteral("Start"), QStringLiteral("Start fixed"));
    EXPECT_TRUE(offersCourseOnly()) << offered();
    if (marking) {
        placeAt(kCpControl, QStringLiteral("Control"), QStringLiteral("Control 1"));
        EXPECT_TRUE(offersCourseOnly()) << offered();
    }
    placeAt(kCpFinish, QStringLiteral("Finish"), QStringLiteral("Finish marked"));
    if (marking) {
        // The course is there; the planned route is drawn with the track stage's tools.
        EXPECT_TRUE(waitFor([&] { return offered() == "Tap,Path,Undo"; })) << offered();
        drawFirstLeg();
    }
    answerModeSheet(sheet);
    if (marking) {
        markTheControl(QStringLiteral("cp_") + cube + QStringLiteral("_alone_main"));
        EXPECT_EQ(toolCell(QStringLiteral("Tap")), nullptr) << "the route tools stay offered";
    } else {
        ASSERT_TRUE(waitFor([&] { return session().modes.homeRun != nullptr; })) << shown();
        EXPECT_EQ(toolCell(QStringLiteral("Start")), nullptr) << "the course tools stay offered";
        EXPECT_NE(toolCell(QStringLiteral("Hide map")), nullptr) << shown();
        shot(QStringLiteral("cp_CP12_alone"));
    }
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cubes, CpAloneTest,
                         ::testing::Values(std::pair{"CP12", "Home-run parameters"},
                                           std::pair{"CP16", "Marking — params"},
                                           std::pair{"CP18", "Marking — params"}),
                         [](const auto& info) { return std::string(info.param.first); });

}  // namespace
}  // namespace korvalt
