// The close of a scenario's run in the real window: where the replay starts ("Start from"), and
// the log of the run opened from the dialog that says the scenario is complete.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/cp_cube_window.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

using e2e::kCpControl;

class CloseOfRunTest : public e2e::CpCubeWindow {
  protected:
    // S01 worked through to the close of its run: the map, the course, the planned route's
    // first bend and the split times 4:00 at the control and 11:00 at the finish.
    void reachCloseOfRun() {
        openWindow();
        startMapScenario(QStringLiteral("S01"));
        chainMap(QStringLiteral("CP02"));
        placeCourse();
        tapNext();
        waitForCube(QStringLiteral("CP04"));
        const qsizetype from = messages().size();
        pressMap(kCpControl);
        ASSERT_TRUE(waitForMessage(QStringLiteral("Target: KP1 (no time — yellow)"), from))
            << shown();
        pressMap({200, 400});
        tapTool(QStringLiteral("Path"));
        waitForCube(QStringLiteral("CP06"));
        tapTool(QStringLiteral("Params"));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("courseParamsEditor")) != nullptr; }))
            << shown();
        for (const auto& [field, digits] : {std::pair{"time1", "000400"}, {"time2", "001100"}}) {
            QWidget* time = find(QString::fromLatin1(field));
            ASSERT_NE(time, nullptr) << field;
            click(time);
            QTest::keyClicks(time, QString::fromLatin1(digits));
            ui_test::settle();
        }
        const qsizetype applied = messages().size();
        clickNamed(QStringLiteral("applyButton"));
        ASSERT_TRUE(waitForMessage(QStringLiteral("Params synced to course"), applied)) << shown();
        tapNext();
        waitForCube(QStringLiteral("CE01"));
    }

    QString headShown() const {
        const auto* head = find<QLabel>(QStringLiteral("playTime"));
        return head != nullptr ? head->text() : QString();
    }
};

TEST_F(CloseOfRunTest, StartFromPutsTheReplayHeadOnThePickedMark) {
    reachCloseOfRun();
    ASSERT_EQ(headShown(), QStringLiteral("0s")) << shown();
    struct Pick {
        int row;
        const char* label;
        const char* head;
    };
    const Pick picks[] = {{1, "КП 1", "240s"}, {2, "Finish", "660s"}, {0, "Start", "0s"}};
    int current = 0;
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.label);
        tapTool(QStringLiteral("Start from"));
        QWidget* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("playOriginSheet"))); }))
            << shown();
        QStringList labels;
        for (int i = 0; i < 3; ++i) {
            auto* row = ui_test::findByName<QPushButton>(sheet, QStringLiteral("origin%1").arg(i));
            ASSERT_NE(row, nullptr) << i;
            labels << row->text();
            // The row of the start chosen now is marked.
            EXPECT_EQ(row->isChecked(), i == current) << i;
        }
        EXPECT_EQ(labels, (QStringList{"Start", "КП 1", "Finish"}));
        if (pick.row == 1) {
            shot(QStringLiteral("close_start_from"));
        }
        click(ui_test::findByName<QPushButton>(sheet, QStringLiteral("origin%1").arg(pick.row)));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("playOriginSheet")) == nullptr; }));
        current = pick.row;
        EXPECT_EQ(headShown(), QString::fromUtf8(pick.head));
    }

    // Played from the control, the replay starts at its time, not at the course start.
    tapTool(QStringLiteral("Start from"));
    QWidget* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("playOriginSheet"))); }));
    click(ui_test::findByName<QPushButton>(sheet, QStringLiteral("origin1")));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("playOriginSheet")) == nullptr; }));
    const qsizetype from = messages().size();
    tapTool(QStringLiteral("Play:track"));
    ASSERT_TRUE(waitFor([&] { return session().show.playing; })) << shown();
    EXPECT_GE(session().show.playTSec, 240.0);
    EXPECT_LT(session().show.playTSec, 300.0);
    EXPECT_FALSE(messages().mid(from).filter(QStringLiteral("Play ")).isEmpty()) << shown();
    shot(QStringLiteral("close_play_from_kp1"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

TEST_F(CloseOfRunTest, TheCompleteDialogsViewLogOpensTheLogOfTheRun) {
    reachCloseOfRun();
    // A replay completes the route: the dialog says so and offers the run's log.
    tapTool(QStringLiteral("Play:track"));
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = find(QStringLiteral("scenarioCompleteDialog"))); }))
        << shown();
    auto* viewLog = ui_test::findByName<QPushButton>(dialog, QStringLiteral("viewLogButton"));
    ASSERT_NE(viewLog, nullptr);
    shot(QStringLiteral("close_complete_dialog"));
    click(viewLog);
    QWidget* log = nullptr;
    ASSERT_TRUE(waitFor([&] { return (log = find(QStringLiteral("sessionLogSheet"))); }))
        << shown();
    EXPECT_EQ(find(QStringLiteral("scenarioCompleteDialog")), nullptr);
    // The run just finished is listed.
    auto* row = ui_test::findByName<QWidget>(log, QStringLiteral("localRow0"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    shot(QStringLiteral("close_view_log"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
