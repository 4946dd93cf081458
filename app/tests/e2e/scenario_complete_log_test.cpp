// The close of a scenario in the real window: the dialog that says so offers the session log,
// which opens under the top bar with the run just finished at its head.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "app/tests/e2e/cp_cube_window.h"

namespace korvalt {
namespace {

using e2e::CpCubeWindow;
using e2e::kCpControl;

class ScenarioCompleteLogTest : public CpCubeWindow {
  protected:
    // S01 from the hub up to the dialog at its close: the map, the course, the planned route,
    // the split times, and the first Play in the play stage.
    QWidget* runToTheClose() {
        openWindow();
        startMapScenario(QStringLiteral("S01"));
        waitForCube(QStringLiteral("CP01"));
        loadMapByFile();
        waitForCube(QStringLiteral("CP02"));
        placeCourse();
        tapNext();
        waitForCube(QStringLiteral("CP04"));
        qsizetype from = messages().size();
        pressMap(kCpControl);
        EXPECT_TRUE(waitForMessage(QStringLiteral("Target: KP1 (no time — yellow)"), from));
        pressMap({200, 400});
        tapTool(QStringLiteral("Path"));
        waitForCube(QStringLiteral("CP06"));
        tapTool(QStringLiteral("Params"));
        clickNamed(QStringLiteral("applyButton"));
        for (int i = 0; i < 3 && session().scenario.stage != FieldStage::play; ++i) {
            tapNext();
        }
        EXPECT_TRUE(waitFor([&] { return session().scenario.stage == FieldStage::play; }))
            << cubeShown().toStdString() << " " << shown();
        tapTool(QStringLiteral("Play:track"));
        QWidget* complete = nullptr;
        EXPECT_TRUE(waitFor([&] {
            return (complete = find(QStringLiteral("scenarioCompleteDialog"))) != nullptr;
        })) << shown();
        return complete;
    }
};

TEST_F(ScenarioCompleteLogTest, ViewTheLogOpensItUnderTheTopBarWithThisRunFirst) {
    QWidget* complete = runToTheClose();
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(ui_test::findByName<QLabel>(complete, QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Scenario complete"));
    auto* view = ui_test::findByName<QPushButton>(complete, QStringLiteral("viewLogButton"));
    ASSERT_NE(view, nullptr) << "the dialog offers no log";
    EXPECT_EQ(view->text(), QStringLiteral("View the log"));
    shot(QStringLiteral("complete_dialog_with_log"));
    click(view);

    QWidget* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("sessionLogSheet"))); }))
        << "View the log opened nothing; " << shown();
    EXPECT_EQ(find(QStringLiteral("scenarioCompleteDialog")), nullptr) << "the dialog stays";
    EXPECT_EQ(ui_test::findByName<QLabel>(sheet, QStringLiteral("logTitle"))->text(),
              QStringLiteral("Session log"));
    // Anchored under the top bar: the bar and its cells stay in view above the sheet.
    QWidget* bar = find(QStringLiteral("fieldTopBar"));
    ASSERT_NE(bar, nullptr);
    const QRect barArea(bar->mapTo(&window(), QPoint(0, 0)), bar->size());
    const QRect sheetArea(sheet->mapTo(&window(), QPoint(0, 0)), sheet->size());
    EXPECT_GE(sheetArea.top(), barArea.bottom()) << "the sheet covers the top bar";
    EXPECT_LT(sheetArea.height(), window().height() * 0.8);

    // The run just finished heads the local list as done, though no run has been archived yet.
    QWidget* first = nullptr;
    ASSERT_TRUE(waitFor([&] { return (first = find(QStringLiteral("localRow0"))); }))
        << "no row for this run; "
        << (find<QLabel>(QStringLiteral("localEmpty")) != nullptr
                ? find<QLabel>(QStringLiteral("localEmpty"))->text().toStdString()
                : std::string());
    EXPECT_EQ(find(QStringLiteral("localRow1")), nullptr);
    EXPECT_TRUE(ui_test::findByName<QLabel>(first, QStringLiteral("rowTitle"))
                    ->text()
                    .startsWith(QStringLiteral("S01 \u00B7 ")));
    const QString status =
        ui_test::findByName<QLabel>(first, QStringLiteral("rowSubtitle"))->text();
    EXPECT_TRUE(status.endsWith(QStringLiteral(" \u00B7 Done"))) << status.toStdString();
    shot(QStringLiteral("complete_session_log"));

    // Its events end with the close of the scenario.
    click(first);
    QLabel* events = nullptr;
    ASSERT_TRUE(waitFor([&] { return (events = find<QLabel>(QStringLiteral("logDetailEvents"))); }))
        << shown();
    EXPECT_TRUE(events->text().contains(QStringLiteral("scenarioComplete")))
        << events->text().toStdString();
    EXPECT_TRUE(events->text().contains(QStringLiteral("cubeComplete CP02")))
        << events->text().toStdString();
    shot(QStringLiteral("complete_session_log_detail"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
