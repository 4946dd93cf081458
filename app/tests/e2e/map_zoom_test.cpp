// Zoom on the field screen of the real window: the zoom keys as the window system hands them
// over, and the mouse wheel over the map stage.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

#include "app/field/map_view.h"
#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/cp_cube_window.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

class MapZoomTest : public e2e::CpCubeWindow {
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

    static StageOffset offsetAt(QPoint p) { return {double(p.x()), double(p.y())}; }

    // The wheel turned by `angle` eighths of a degree over the stage at `at`.
    void wheel(QPoint at, int angle) {
        QWidget* w = stage();
        QWheelEvent event(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
        ui_test::settle();
    }
};

TEST_F(MapZoomTest, TheZoomKeysWorkAsSoonAsTheScreenShows) {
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

TEST_F(MapZoomTest, TheWheelZoomsByWholeNotchesAboutThePointer) {
    openOnTheMapAfterTheReplaceQuestion();
    // Off the middle of the stage towards its upper right, where zooming about the pointer
    // and about the middle differ.
    const QPoint at = stagePoint({560, 200});
    struct Turn {
        const char* what;
        int angle;
        double zoom;
    };
    const Turn turns[] = {
        {"half a notch", 60, 1.0},
        {"the other half", 60, 1.25},
        {"a notch", 120, 1.5625},
        {"two notches back", -240, 1.0},
        {"a notch back at the whole map", -120, 1.0},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.what);
        const QWidget* w = stage();
        const ViewSize size{double(w->width()), double(w->height())};
        const std::optional<Pixel> held = stageToImage(session().map, offsetAt(at), size);
        ASSERT_TRUE(held.has_value());
        wheel(at, turn.angle);
        EXPECT_DOUBLE_EQ(zoom(), turn.zoom);
        // The map point under the pointer stays under it along each side the map overflows;
        // along a side it does not fill, the map stays centred.
        const MapLayout l = layout(session().map, size);
        const StageOffset now = imageToStage(session().map, *held, size);
        if (l.drawnWidth > size.width + 1.0) {
            EXPECT_NEAR(now.dx, at.x(), 1.0);
        } else {
            EXPECT_NEAR(l.left * 2 + l.drawnWidth, size.width, 1.0);
        }
        if (l.drawnHeight > size.height + 1.0) {
            EXPECT_NEAR(now.dy, at.y(), 1.0);
        }
    }
    wheel(at, 240);
    EXPECT_DOUBLE_EQ(zoom(), 1.5625);
    shot(QStringLiteral("zoom_wheel"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
