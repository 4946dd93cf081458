#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include <functional>
#include <utility>

#include "app/tests/support/ui_test_harness.h"
#include "app/tests/views/map_painter_scenes.h"

namespace korvalt {
namespace {

// A stand-in for the map stage: a plain widget whose paint event hands its painter and its side
// to a scene. The painters take no input of their own, so what the widget shows must be exactly
// what the same scene paints into an image.
class SceneWidget : public QWidget {
  public:
    explicit SceneWidget(std::function<void(QPainter&, int)> paint) : paint_(std::move(paint)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint_(painter, width());
    }

  private:
    std::function<void(QPainter&, int)> paint_;
};

QImage argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

template <class Scene>
void expectWidgetMatchesImage(const Scene& scene, const QString& name) {
    SceneWidget widget(
        [&scene](QPainter& painter, int side) { map_scenes::paintScene(painter, scene, side); });
    for (int side : {200, 400}) {
        SCOPED_TRACE(side);
        widget.resize(side, side);
        widget.show();
        ui_test::settle();
        const QImage shown = argb(widget.grab().toImage());
        ASSERT_EQ(shown.size(), QSize(side, side));
        EXPECT_EQ(shown, argb(map_scenes::render(scene, side)));
        if (side == 400) {
            ui_test::saveScreenshot(shown, KORVALT_SCREENSHOT_DIR, name + "_widget_400");
        }
    }
}

TEST(MapPainterWidgetTest, AShownWidgetPaintsWhatTheImageRenderShowsAtEverySize) {
    expectWidgetMatchesImage(map_scenes::analysisOverprint(1.0), "map_analysis_overprint");
    expectWidgetMatchesImage(map_scenes::analysisOverprint(4.0), "map_analysis_overprint_z4");
    expectWidgetMatchesImage(map_scenes::analysisOverlays(), "map_analysis_overlays");
    expectWidgetMatchesImage(map_scenes::analysisHomeRun(), "map_analysis_home_run");
    expectWidgetMatchesImage(map_scenes::canvasTrail(), "map_canvas_trail");
    expectWidgetMatchesImage(map_scenes::canvasPlain(), "map_canvas_plain");
}

}  // namespace
}  // namespace korvalt
