#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/field/field_controller.h"
#include "app/screens/field/map_stage_widget.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/tests/support/quiet_field_ports.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

class ZoomSettlePorts final : public QuietFieldPorts {
  public:
    void changed() override {
        if (stage != nullptr) {
            stage->update();
        }
    }
    QWidget* stage = nullptr;
};

// Paper with contour rings, a lake and a road: a zoom drawn at the wrong scale or place moves
// them over many pixels.
QImage zoomSettleMap(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xEE, 0xD8));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8B, 0x5A, 0x2B), 4));
    for (int i = 1; i < 10; ++i) {
        p.drawEllipse(QPointF(w * 0.55, h * 0.5), w * 0.045 * i, h * 0.05 * i);
    }
    p.fillRect(QRectF(w * 0.06, h * 0.1, w * 0.18, h * 0.2), QColor(0x3F, 0x88, 0xD0));
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 6));
    p.drawLine(QPointF(0, h * 0.8), QPointF(w, h * 0.7));
    p.end();
    return image;
}

// Share of pixels whose channels differ by more than `levels` between two frames.
double zoomSettleDifferentShare(const QImage& a, const QImage& b, int levels) {
    const QImage p = a.convertToFormat(QImage::Format_ARGB32);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32);
    if (p.size() != q.size()) {
        return 1.0;
    }
    qint64 different = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            const QRgb u = p.pixel(x, y);
            const QRgb v = q.pixel(x, y);
            const int worst =
                std::max({std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                          std::abs(qBlue(u) - qBlue(v))});
            different += worst > levels ? 1 : 0;
        }
    }
    return double(different) / (double(p.width()) * p.height());
}

// The stage with a 640 × 480 map, a map-plan track and course in the play stage, 400 × 300.
class MapStageZoomSettleTest : public ::testing::Test {
  protected:
    MapStageZoomSettleTest() {
        c = std::make_unique<FieldController>(fake.services(), ports, FieldLaunch{});
        auto& map = c->session().map;
        map.image =
            DecodedImage{640, 480, std::make_shared<QtImagePixels>(zoomSettleMap(640, 480))};
        map.imageWidthPx = 640;
        map.imageHeightPx = 480;
        map.tip = Pixel{340, 360};
        c->session().scenario.stage = FieldStage::play;
        c->session().scenario.workMode = WorkMode::mapPlan;
        AnalysisCourse& a = c->session().course.analysisCourse;
        a.start = Pixel{100, 380};
        AnalysisControl k;
        k.pixel = {260, 120};
        k.label = 1;
        a.controls.push_back(k);
        k.pixel = {560, 80};
        k.label.reset();
        k.isFinish = true;
        a.controls.push_back(k);
        PixelTrack plan{PixelTrackSource::manualB, {}};
        for (int i = 0; i <= 200; ++i) {
            const double t = i;
            plan.points.push_back(
                {100 + 460 * t / 200 + 30 * std::sin(t / 12), 380 - 300 * t / 200, t});
        }
        c->session().tracks.modeTracks[WorkMode::mapPlan] = plan;
        c->session().show.showTrackLine = true;
        stage = std::make_unique<MapStageWidget>(*c);
        ports.stage = stage.get();
        stage->resize(400, 300);
        stage->show();
        ui_test::settle();
    }
    ~MapStageZoomSettleTest() override {
        stage.reset();
        c.reset();
    }

    // What a stage that kept nothing paints for the current view.
    QImage freshFrame() {
        MapStageWidget other(*c);
        other.resize(stage->size());
        other.show();
        ui_test::settle();
        return other.grab().toImage();
    }
    void zoomKey(bool in) {
        QTest::keyClick(stage.get(), in ? Qt::Key_Equal : Qt::Key_Minus, Qt::ControlModifier);
    }
    void waitForSettle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !stage->zoomSettling(); }, 5000));
        ui_test::settle();
    }

    FakeAppServices fake;
    ZoomSettlePorts ports;
    std::unique_ptr<FieldController> c;
    std::unique_ptr<MapStageWidget> stage;
};

// A zoom step shows the last full frame rescaled to the new view at once (in and out, where the
// edges the last frame did not reach show the map), and the full frame once the steps settle;
// a zoom set by the program, not by a zoom input, paints at full quality at once.
TEST_F(MapStageZoomSettleTest, AZoomStepShowsTheLastFrameRescaledThenTheFullFrame) {
    const QImage atStart = stage->grab().toImage();
    struct Step {
        const char* what;
        bool in;
    };
    for (const Step& step :
         {Step{"in from zoom 1", true}, Step{"in again", true}, Step{"out", false}}) {
        const double before = c->session().map.zoom;
        zoomKey(step.in);
        ASSERT_NE(c->session().map.zoom, before) << step.what;
        EXPECT_TRUE(stage->zoomSettling()) << step.what;
        const QImage rescaled = stage->grab().toImage();
        ui_test::screenshot(stage.get(), QStringLiteral("map_stage_zoom_rescaled"));
        const QImage full = freshFrame();
        // Close to the full frame: lines a little softer, nothing moved.
        EXPECT_LT(zoomSettleDifferentShare(rescaled, full, 96), 0.02) << step.what;
        waitForSettle();
        const QImage settled = stage->grab().toImage();
        EXPECT_LT(zoomSettleDifferentShare(settled, full, 4), 0.001) << step.what;
        EXPECT_GT(zoomSettleDifferentShare(settled, atStart, 96), 0.05) << step.what;
    }

    // Two notches of the wheel in one burst: one settle after the last.
    QWheelEvent notch(QPointF(200, 150), stage->mapToGlobal(QPointF(200, 150)), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(stage.get(), &notch);
    EXPECT_TRUE(stage->zoomSettling());
    EXPECT_LT(zoomSettleDifferentShare(stage->grab().toImage(), freshFrame(), 96), 0.02);
    waitForSettle();
    EXPECT_LT(zoomSettleDifferentShare(stage->grab().toImage(), freshFrame(), 4), 0.001);

    c->session().map.zoom = 2.0;
    EXPECT_FALSE(stage->zoomSettling());
    EXPECT_LT(zoomSettleDifferentShare(stage->grab().toImage(), freshFrame(), 4), 0.001);
}

}  // namespace
}  // namespace korvalt
