#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"

// What the hub's own controls reach: Quit in its settings sheet, and the scenarios of the
// middle list that start on a cube of their own.

namespace korvalt {
namespace {

using e2e::E2eWindow;

class HubEntriesTest : public E2eWindow {
  protected:
    QString panelHeading() const {
        auto* heading = find<QLabel>(QStringLiteral("panelHeading"));
        return heading != nullptr ? heading->text() : QString();
    }

    // The labels of the field screen's tool cells, left to right.
    QStringList toolLabels() const {
        static const QRegularExpression toolName(QStringLiteral("^tool\\d+$"));
        std::vector<QWidget*> cells;
        for (QWidget* cell : window().findChildren<QWidget*>(toolName)) {
            if (cell->isVisible()) {
                cells.push_back(cell);
            }
        }
        std::sort(cells.begin(), cells.end(), [](QWidget* a, QWidget* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        QStringList labels;
        for (QWidget* cell : cells) {
            labels << cell->accessibleName();
        }
        return labels;
    }
};

// Quit in the hub's settings sheet closes the window, and with it the application (its last
// window).
TEST_F(HubEntriesTest, QuitInTheSettingsSheetClosesTheWindow) {
    openWindow();
    click(find(QStringLiteral("hubSettingsButton")));
    QPushButton* quit = nullptr;
    ASSERT_TRUE(waitFor([&] { return (quit = find<QPushButton>(QStringLiteral("rowQuit"))); }));
    EXPECT_EQ(quit->text(), QStringLiteral("Quit"));
    shot(QStringLiteral("hub_quit_row"));
    click(quit);
    ASSERT_TRUE(waitFor([&] { return !window().isVisible(); }))
        << "the window stayed open; messages: " << shown();
    EXPECT_TRUE(warnings().unexpected().empty());
}

struct ScenarioStart {
    const char* id;
    const char* intent;     // the hub's intent that lists it
    const char* firstCube;  // the cube the field screen opens on
    QStringList someTools;  // tool cells the first cube offers
};

void PrintTo(const ScenarioStart& c, std::ostream* os) {
    *os << c.id;
}

class HubScenarioStartTest : public HubEntriesTest,
                             public ::testing::WithParamInterface<ScenarioStart> {};

// A scenario picked in the intent's list shows in the details panel; its Start opens the field
// screen on the scenario's first cube with that cube's tools, and Exit brings the hub back with
// the scenario to continue.
TEST_P(HubScenarioStartTest, StartOpensTheFirstCube) {
    const ScenarioStart& c = GetParam();
    const QString id = QString::fromLatin1(c.id);
    openWindow();
    intent(c.intent);
    QWidget* tile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("scenarioTile_") + id)); }))
        << c.id << " is not listed under " << c.intent;
    click(tile);
    ASSERT_TRUE(waitFor([&] { return panelHeading().startsWith(id); }))
        << panelHeading().toStdString();
    const qsizetype from = messages().size();
    startTile(QStringLiteral("scenarioTile_") + id, QString::fromLatin1(c.firstCube));
    ui_test::settle();
    const auto& running = fieldScreen()->controller().session().scenario.scenario;
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->id, c.id);
    const QStringList tools = toolLabels();
    for (const QString& tool : c.someTools) {
        EXPECT_TRUE(tools.contains(tool)) << tool.toStdString() << " missing; the bar offers "
                                          << tools.join(QStringLiteral(", ")).toStdString();
    }
    for (qsizetype i = from; i < messages().size(); ++i) {
        EXPECT_FALSE(messages()[i].contains(QStringLiteral("fail"), Qt::CaseInsensitive) ||
                     messages()[i].contains(QStringLiteral("error"), Qt::CaseInsensitive))
            << messages()[i].toStdString();
    }
    shot(QStringLiteral("hub_start_") + id);
    for (int i = 0; i < 3 && window().screens().overlays().top() != nullptr; ++i) {
        window().screens().overlays().top()->dismiss();
        ui_test::settle();
    }
    click(barCell(QStringLiteral("exit")));
    ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, HubScenarioStartTest,
    ::testing::Values(ScenarioStart{"S10", "tests", "CQ01", {"Start", "Stop", "Skip M", "M-3"}},
                      ScenarioStart{"S11", "tests", "CQ02", {"Start", "Stop"}},
                      ScenarioStart{"S30", "showPlayCompetition", "CF01", {"Export"}},
                      ScenarioStart{"S31", "showPlayCompetition", "CP01", {"File", "Server"}},
                      ScenarioStart{"S32", "showPlayCompetition", "CF01", {"Export"}}),
    [](const auto& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace korvalt
