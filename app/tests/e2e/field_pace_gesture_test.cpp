// The pace gesture of the paced cubes in the real window: presses on the left half of the map
// stage slow the runner, on the right half speed it up; a short press nudges, a long one goes to
// the end of the range. The top bar's "V=" line shows the speed against the baseline.

#include <gtest/gtest.h>

#include <QTest>

#include <ostream>
#include <vector>

#include "app/scenario/home_run_session.h"
#include "app/tests/e2e/cp_cube_window.h"
#include "app/views/compass_dial.h"
#include "app/views/field_top_bar.h"

namespace korvalt {
namespace {

using e2e::CpCubeWindow;
using e2e::kCpFinish;
using e2e::kCpStart;

// A press on the stage: on which half, and held past the long-press time or not.
struct PacePress {
    bool leftHalf;
    bool held;
};

struct PaceCase {
    const char* name;
    std::vector<PacePress> presses;
    // The top bar's line after the presses.
    const char* label;
};

void PrintTo(const PaceCase& k, std::ostream* out) {
    *out << k.name;
}

class FieldPaceGestureTest : public CpCubeWindow, public ::testing::WithParamInterface<PaceCase> {
  protected:
    // The home run (a paced cube) alone from the cube browser, on a short course.
    void openHomeRun() {
        openWindow();
        startBrowserCube(QStringLiteral("CP12"));
        loadMapByFile();
        placeAt(kCpStart, QStringLiteral("Start"), QStringLiteral("Start fixed"));
        placeAt(kCpFinish, QStringLiteral("Finish"), QStringLiteral("Finish marked"));
        QWidget* title = nullptr;
        ASSERT_TRUE(waitFor([&] { return (title = find(QStringLiteral("sheetTitle"))); }))
            << shown();
        if (find(QStringLiteral("lengthField")) != nullptr) {
            typeInto(QStringLiteral("lengthField"), QStringLiteral("0.01"));
        }
        clickNamed(QStringLiteral("okButton"));
        ASSERT_TRUE(waitFor([&] { return session().modes.homeRun != nullptr; })) << shown();
        ui_test::settle();
    }

    FieldTopBar* topBar() const { return find<FieldTopBar>(QStringLiteral("fieldTopBar")); }

    // The top bar's "V=" line as drawn: under the compass dial, to the bar's foot.
    QImage paceLine() const {
        FieldTopBar* bar = topBar();
        const QRect dial = bar->dial()->geometry();
        const QRect line(dial.left(), dial.bottom() + 1, dial.width(),
                         bar->height() - dial.bottom() - 1);
        return bar->grab(line).toImage().convertToFormat(QImage::Format_RGB32);
    }

    // A press away from the course marks, on one half of the stage.
    void pressStage(const PacePress& press) {
        QWidget* stage = mapStage();
        const QPoint at = mapStagePoint(press.leftHalf ? Pixel{80, 120} : Pixel{720, 120});
        ASSERT_EQ(at.x() < stage->width() / 2, press.leftHalf);
        QTest::mousePress(stage, Qt::LeftButton, {}, at);
        if (press.held) {
            QTest::qWait(700);
        }
        QTest::mouseRelease(stage, Qt::LeftButton, {}, at);
        ui_test::settle();
    }
};

TEST_P(FieldPaceGestureTest, PressesOnTheStageSetThePace) {
    const PaceCase& k = GetParam();
    openHomeRun();
    ASSERT_NE(topBar(), nullptr);
    ASSERT_EQ(session().modes.pace.speedFactorVLabel(), "V=1.00");
    const QImage atStart = paceLine();
    ASSERT_FALSE(atStart.isNull()) << "no pace line in the top bar";

    for (const PacePress& press : k.presses) {
        pressStage(press);
    }
    EXPECT_EQ(session().modes.pace.speedFactorVLabel(), k.label);
    EXPECT_EQ(topBar()->model().paceLabel, std::optional<std::string>(k.label));
    // The line the user reads was drawn anew.
    ASSERT_TRUE(waitFor([&] {
        return e2e::cpChangedPixels(atStart, paceLine(), atStart.rect()) > 5;
    })) << "the top bar still shows V=1.00";
    shot(QStringLiteral("pace_") + QString::fromLatin1(k.name));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Presses, FieldPaceGestureTest,
    ::testing::Values(
        PaceCase{"ShortLeftNudgesSlower", {{true, false}}, "V=0.91"},
        PaceCase{"ShortRightNudgesFaster", {{false, false}}, "V=1.11"},
        PaceCase{"LongLeftGoesToSlowest", {{true, true}}, "V=0.56"},
        PaceCase{"LongRightGoesToFastest", {{false, true}}, "V=1.25"},
        PaceCase{"NoFasterThanFastest", {{false, true}, {false, false}}, "V=1.25"},
        PaceCase{"NoSlowerThanSlowest", {{true, true}, {true, false}}, "V=0.56"},
        PaceCase{"NudgesAddUp", {{false, false}, {false, false}, {true, false}}, "V=1.11"}),
    [](const ::testing::TestParamInfo<PaceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korvalt
