// The field screen takes the keyboard when it shows: the zoom keys work before any click, also
// when the screen opens from the hub's replace question rather than straight from a tile.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "app/field/map_view.h"
#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/cp_cube_window.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

class FieldFocusTest : public e2e::CpCubeWindow {
  protected:
    // A scenario with a map, left and started again from its tile: the hub asks before it
    // replaces the saved session, and its Yes opens the field screen. The map comes by File, a
    // cell of the top bar; nothing on the map has been clicked.
    void openOnTheMapAfterTheReplaceQuestion() {
        openWindow();
        startMapScenario(QStringLiteral("S02"));
        waitForCube(QStringLiteral("CP01"));
        loadMapByFile();
        click(barCell(QStringLiteral("exit")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
        QWidget* tile = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("scenarioTile_S02"))); }));
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
        QWidget* question = nullptr;
        ASSERT_TRUE(waitFor([&] { return (question = find(QStringLiteral("dialog"))); }))
            << shown();
        click(ui_test::findByName<QPushButton>(question, QStringLiteral("okButton")));
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; })) << shown();
        waitForCube(QStringLiteral("CP01"));
        loadMapByFile();
        ui_test::settle();
        ASSERT_DOUBLE_EQ(zoom(), 1.0);
    }

    double zoom() const { return session().map.zoom; }

    // A key pressed as the window system delivers it: to the window, which passes it to the
    // widget that holds the keyboard focus.
    void windowKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(window().windowHandle(), key, modifiers);
        ui_test::settle();
    }
};

TEST_F(FieldFocusTest, TheZoomKeysWorkAsSoonAsTheScreenShows) {
    openOnTheMapAfterTheReplaceQuestion();
    const QImage before = stageImage();
    struct Step {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double zoom;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Step steps[] = {
        // The first key before any click on the screen.
        {"Ctrl and =", Qt::Key_Equal, ctrl, 1.25},
        {"Ctrl, Shift and =", Qt::Key_Equal, ctrl | Qt::ShiftModifier, 1.5625},
        {"Ctrl and +", Qt::Key_Plus, ctrl, 1.953125},
        {"Ctrl and keypad +", Qt::Key_Plus, ctrl | Qt::KeypadModifier, 2.44140625},
        {"= without Ctrl", Qt::Key_Equal, Qt::NoModifier, 2.44140625},
        {"Ctrl and -", Qt::Key_Minus, ctrl, 1.953125},
        {"Ctrl and keypad -", Qt::Key_Minus, ctrl | Qt::KeypadModifier, 1.5625},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        windowKey(step.key, step.modifiers);
        EXPECT_DOUBLE_EQ(zoom(), step.zoom);
    }
    // What the user sees follows: the map is drawn larger.
    EXPECT_GT(e2e::cpChangedPixels(before, stageImage(), stage()->rect()), 10000);
    shot(QStringLiteral("zoom_keys"));
    // Out to the whole map and no further.
    for (int i = 0; i < 4; ++i) {
        windowKey(Qt::Key_Minus, ctrl);
    }
    EXPECT_DOUBLE_EQ(zoom(), 1.0);
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
