// The map's zoom by the keyboard and by the wheel in the real window: the keys work from the focus
// the field screen takes when it is shown, the wheel zooms about the pixel under the pointer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <ostream>

#include "app/field/map_view.h"
#include "app/screens/field/map_stage_widget.h"
#include "app/tests/e2e/cp_cube_window.h"

namespace korvalt {
namespace {

using e2e::CpCubeWindow;

// A point of the drawn map on the stage's middle column: the map is narrower than the stage and
// stays centred across it, so only there the zoom keeps the point under the pointer.
constexpr Pixel kMiddleColumn{400, 150};

// Pixels of the stage that differ between two grabs: the placement arrow blinks between them,
// a zoom step moves the whole map.
constexpr int kBlinkPixels = 400;
constexpr int kZoomedPixels = 20000;

class MapZoomTest : public CpCubeWindow {
  protected:
    // The map cube alone, its picture loaded: the whole map in view.
    void openMap() {
        openWindow();
        startBrowserCube(QStringLiteral("CP01"));
        loadMapByFile();
        ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr && mapStage()->isVisible(); }));
        ui_test::settle();
        ASSERT_DOUBLE_EQ(zoom(), kMinZoom);
    }

    double zoom() const { return session().map.zoom; }

    // A key as the keyboard delivers it to the window: to the widget that has its focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* target = window().focusWidget();
        QTest::keyClick(target != nullptr ? target : &window(), key, modifiers);
        ui_test::settle();
    }

    // Wheel turns over the map stage at an image pixel, in eighths of a degree.
    void wheel(const Pixel& at, int angle) {
        QWidget* stage = mapStage();
        const QPointF point = mapStagePoint(at);
        QWheelEvent event(point, stage->mapToGlobal(point), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(stage, &event);
        ui_test::settle();
    }

    // Waits for the full frame that follows a zoom step, however late its timer comes.
    void settleZoom() {
        auto* stage = qobject_cast<MapStageWidget*>(mapStage());
        ASSERT_NE(stage, nullptr);
        ASSERT_TRUE(waitFor([&] { return !stage->zoomSettling(); })) << "the zoom never settled";
        ui_test::settle();
    }
};

struct ZoomKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The zoom after the key, pressed once the map is already one step in.
    double zoomAfter;
};

void PrintTo(const ZoomKeyCase& k, std::ostream* out) {
    *out << k.name;
}

class MapZoomKeyTest : public MapZoomTest, public ::testing::WithParamInterface<ZoomKeyCase> {};

// One step in is taken first with Ctrl+=; the case's key then steps in, out or not at all, and
// the map the user sees changes with it.
TEST_P(MapZoomKeyTest, StepsTheMapFromTheScreensFocus) {
    const ZoomKeyCase& k = GetParam();
    openMap();
    const QImage whole = grabMapStage();
    press(Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_DOUBLE_EQ(zoom(), kZoomInStep) << "Ctrl+= did not zoom in";
    settleZoom();
    const QImage stepIn = grabMapStage();
    EXPECT_GT(e2e::cpChangedPixels(whole, stepIn, stepIn.rect()), kZoomedPixels)
        << "the map did not grow on the screen";

    press(k.key, k.modifiers);
    EXPECT_DOUBLE_EQ(zoom(), k.zoomAfter);
    settleZoom();
    const QImage after = grabMapStage();
    if (k.zoomAfter == kZoomInStep) {
        EXPECT_LT(e2e::cpChangedPixels(stepIn, after, after.rect()), kBlinkPixels);
    } else {
        EXPECT_GT(e2e::cpChangedPixels(stepIn, after, after.rect()), kZoomedPixels);
    }
    if (k.zoomAfter == kMinZoom) {
        // Back out, the whole map is in view again as it was.
        EXPECT_LT(e2e::cpChangedPixels(whole, after, after.rect()), kBlinkPixels);
    }
    shot(QStringLiteral("zoom_key_") + QString::fromLatin1(k.name));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MapZoomKeyTest,
    ::testing::Values(
        ZoomKeyCase{"CtrlEquals", Qt::Key_Equal, Qt::ControlModifier, kZoomInStep* kZoomInStep},
        ZoomKeyCase{"CtrlShiftEquals", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier,
                    kZoomInStep* kZoomInStep},
        ZoomKeyCase{"CtrlKeypadPlus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier,
                    kZoomInStep* kZoomInStep},
        ZoomKeyCase{"CtrlMinus", Qt::Key_Minus, Qt::ControlModifier, kMinZoom},
        ZoomKeyCase{"CtrlKeypadMinus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier,
                    kMinZoom},
        ZoomKeyCase{"EqualsWithoutCtrl", Qt::Key_Equal, Qt::NoModifier, kZoomInStep},
        ZoomKeyCase{"MinusWithoutCtrl", Qt::Key_Minus, Qt::NoModifier, kZoomInStep}),
    [](const ::testing::TestParamInfo<ZoomKeyCase>& info) { return info.param.name; });

// A notch of the wheel over the rings zooms about them: they stay under the pointer while the
// rest of the map moves out; half notches add up, and the map never zooms out past the whole.
TEST_F(MapZoomTest, TheWheelZoomsAboutThePointer) {
    openMap();
    const QImage whole = grabMapStage();
    const QPoint before = mapStagePoint(kMiddleColumn);
    const QPoint cornerBefore = mapStagePoint({100, 100});

    wheel(kMiddleColumn, 120);
    EXPECT_DOUBLE_EQ(zoom(), kZoomInStep);
    EXPECT_LE((mapStagePoint(kMiddleColumn) - before).manhattanLength(), 1);
    // A corner of the map moved outwards on the screen.
    const double spread = (before - mapStagePoint({100, 100})).x();
    EXPECT_NEAR(spread, (before - cornerBefore).x() * kZoomInStep, 2.0);
    settleZoom();
    const QImage in = grabMapStage();
    EXPECT_GT(e2e::cpChangedPixels(whole, in, in.rect()), kZoomedPixels);
    shot(QStringLiteral("zoom_wheel_in"));

    // Two half notches are one step out.
    wheel(kMiddleColumn, -60);
    EXPECT_DOUBLE_EQ(zoom(), kZoomInStep);
    wheel(kMiddleColumn, -60);
    EXPECT_DOUBLE_EQ(zoom(), kMinZoom);
    // Further out than the whole map it does not go.
    wheel(kMiddleColumn, -240);
    EXPECT_DOUBLE_EQ(zoom(), kMinZoom);
    settleZoom();
    EXPECT_LT(e2e::cpChangedPixels(whole, grabMapStage(), whole.rect()), kBlinkPixels);
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
