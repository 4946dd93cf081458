// The map stage's frames of a session far beyond any real one, painted aside: what the window
// shows after each input once such a frame is done, and which sessions send their frames aside.

#include <gtest/gtest.h>

#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/field/field_controller.h"
#include "app/field/map_view.h"
#include "app/screens/field/map_stage_frames.h"
#include "app/screens/field/map_stage_widget.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/tests/support/quiet_field_ports.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

class AsideStagePorts final : public QuietFieldPorts {
  public:
    void changed() override {
        if (stage != nullptr) {
            stage->update();
        }
    }
    QWidget* stage = nullptr;
};

// Paper with contour rings and a lake.
QImage asideMapPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xEE, 0xD8));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8B, 0x5A, 0x2B), 3));
    for (int i = 1; i < 8; ++i) {
        p.drawEllipse(QPointF(w * 0.55, h * 0.5), w * 0.05 * i, h * 0.06 * i);
    }
    p.fillRect(QRectF(w * 0.06, h * 0.1, w * 0.18, h * 0.2), QColor(0x7F, 0xC8, 0xF0));
    p.end();
    return image;
}

// The share of pixels of two pictures of one size whose channels differ by more than `levels`;
// all of them when the sizes differ.
double asideDifferentShare(const QImage& a, const QImage& b, int levels) {
    const QImage p = a.convertToFormat(QImage::Format_RGB32);
    const QImage q = b.convertToFormat(QImage::Format_RGB32);
    if (p.size() != q.size() || p.isNull()) {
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

// Where a track or a mark stands in one picture and the paper in the other, channels differ by
// far more than this; the edges of a long track differ by less where a frame moved after a pan
// keeps the pieces it was cut into for the view before, a fresh one cuts them for its own.
constexpr int kShapeLevels = 64;

// A 640 × 480 map at zoom 2 in the course stage with a run of a quarter of a million points
// looping over it: every frame of this session is painted aside. The blink never ticks: the
// fake timers run only when a test moves them.
class MapStageAsideFramesTest : public ::testing::Test {
  protected:
    MapStageAsideFramesTest() {
        c = std::make_unique<FieldController>(fake.services(), ports, FieldLaunch{});
        auto& map = c->session().map;
        map.image =
            DecodedImage{640, 480, std::make_shared<QtImagePixels>(asideMapPicture(640, 480))};
        map.imageWidthPx = 640;
        map.imageHeightPx = 480;
        map.zoom = 2.0;
        map.tip = Pixel{320, 240};
        c->session().scenario.stage = FieldStage::course;
        c->session().scenario.workMode = WorkMode::mapPlan;
        PixelTrack longRun{PixelTrackSource::manualB, {}};
        for (int i = 0; i < 250'000; ++i) {
            const double a = i * 1e-3;
            longRun.points.push_back({320 + 250 * std::sin(a), 240 + 200 * std::cos(a * 0.7), a});
        }
        c->session().tracks.modeTracks[WorkMode::mapPlan] = std::move(longRun);
    }
    ~MapStageAsideFramesTest() override {
        ports.stage = nullptr;
        stage.reset();
        c.reset();
    }

    // The stage shown, once its first frame is on the screen.
    void showStage(int w, int h) {
        stage = std::make_unique<MapStageWidget>(*c);
        ports.stage = stage.get();
        stage->resize(w, h);
        frames = stage->findChild<MapStageFrames*>();
        ASSERT_NE(frames, nullptr);
        ASSERT_TRUE(MapStageFrames::paintsAside(c->paintMapStage()));
        QSignalSpy ready(frames, &MapStageFrames::ready);
        stage->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
        ASSERT_TRUE(ready.count() > 0 || ready.wait(120'000));
        ui_test::settle();
    }

    // What the window shows now, as its backing store holds it: nothing is painted for this.
    QImage onScreen() const { return stage->screen()->grabWindow(stage->winId()).toImage(); }

    // The frame a new stage of the same size shows for the session as it is now.
    QImage freshFrame() const {
        MapStageWidget fresh(*c);
        fresh.resize(stage->size());
        fresh.show();
        fresh.grab();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fresh.framePaintedAside(); }, 120'000));
        return fresh.grab().toImage();
    }

    FakeAppServices fake;
    AsideStagePorts ports;
    std::unique_ptr<FieldController> c;
    std::unique_ptr<MapStageWidget> stage;
    MapStageFrames* frames = nullptr;
};

// After a click, a pan and a resize of the window, the frame is painted aside for the new view,
// and the window shows it as soon as it is done: the window is looked at after the frame's
// `ready` and the repaint that asks for, with no blink between.
TEST_F(MapStageAsideFramesTest, EachInputsFrameIsPaintedAsideAndShownOnceDone) {
    ASSERT_NO_FATAL_FAILURE(showStage(400, 300));
    EXPECT_EQ(asideDifferentShare(onScreen(), freshFrame(), kShapeLevels), 0.0);

    struct Step {
        const char* what;
        std::function<void(MapStageWidget&)> input;
    };
    const Step steps[] = {
        {"a click moves the tip",
         [](MapStageWidget& s) {
             QTest::mouseClick(&s, Qt::LeftButton, Qt::NoModifier, QPoint(120, 90));
         }},
        {"a middle drag pans the map",
         [](MapStageWidget& s) {
             const QPoint from(200, 150);
             QTest::mousePress(&s, Qt::MiddleButton, Qt::NoModifier, from);
             QTest::mouseMove(&s, from + QPoint(-30, 12));
             QTest::mouseMove(&s, from + QPoint(-70, 25));
             QTest::mouseRelease(&s, Qt::MiddleButton, Qt::NoModifier, from + QPoint(-70, 25));
         }},
        {"the window grows", [](MapStageWidget& s) { s.resize(480, 340); }},
        {"the window shrinks", [](MapStageWidget& s) { s.resize(360, 280); }},
        // The width still sets the map's scale, so what is painted is the same as before: only
        // the view differs, and the frame must follow it all the same.
        {"the window grows taller at the same scale",
         [this](MapStageWidget& s) {
             const auto scaleAt = [this](QSize size) {
                 return layout(c->session().map, {double(size.width()), double(size.height())})
                     .scale();
             };
             ASSERT_EQ(scaleAt(s.size()), scaleAt(QSize(360, 340)));
             s.resize(360, 340);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QImage before = onScreen();
        QSignalSpy ready(frames, &MapStageFrames::ready);
        step.input(*stage);
        ui_test::settle();
        // The turn that showed the input started a frame aside (it may be done already).
        ASSERT_TRUE(stage->framePaintedAside() || ready.count() > 0)
            << "no frame painted for the new view";
        // Should the input have come in parts (the moves of a drag), a frame may follow one
        // more: the window is looked at once the last is done and the repaint it asked for has
        // run.
        do {
            ASSERT_TRUE(ready.count() > 0 || ready.wait(120'000));
            ready.clear();
            ui_test::settle();
        } while (stage->framePaintedAside());
        const QImage shown = onScreen();
        ASSERT_EQ(shown.size(), stage->size() * stage->devicePixelRatio());
        EXPECT_EQ(asideDifferentShare(shown, freshFrame(), kShapeLevels), 0.0);
        // The step did change what is shown: a window that kept the last frame is caught.
        EXPECT_GT(asideDifferentShare(shown, before, kShapeLevels), 0.0);
        ui_test::screenshot(stage.get(), QStringLiteral("map_stage_aside_") +
                                             QString::fromLatin1(step.what).replace(' ', '_'));
    }
}

// What sends a frame aside: the track's points, and the marks alone in both painters, as a
// session at the bounds of what a package may hold has a thousand controls and as many
// landmarks. A real session (a day's run, a course of a hundred controls) is painted at once.
TEST(MapStageFramesCostTest, TracksOrThousandsOfMarksSendTheFrameAside) {
    struct Case {
        const char* what;
        std::size_t points;
        std::size_t controls;
        std::size_t landmarks;
        bool aside;
    };
    const Case cases[] = {
        {"a day's run and a long course", 90'000, 100, 50, false},
        {"a run far beyond any real one", 250'000, 0, 0, true},
        {"a thousand controls and as many landmarks", 0, 1000, 1000, true},
        {"two thousand controls", 0, 2000, 0, true},
        {"two thousand landmarks", 0, 0, 2000, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MapCanvasPainterInput canvas;
        AnalysisMapPainterInput analysis;
        PaintedModeTrack track;
        for (std::size_t i = 0; i < k.points; ++i) {
            const double a = double(i) * 1e-3;
            canvas.trackPixels.push_back({320 + 250 * std::sin(a), 240 + 200 * std::cos(a)});
            track.points.push_back({320 + 250 * std::sin(a), 240 + 200 * std::cos(a), a});
        }
        analysis.modeTracks.push_back(std::move(track));
        for (std::size_t i = 0; i < k.controls; ++i) {
            const Pixel at{double(i % 40) * 15, double(i / 40) * 15};
            canvas.course.controls.emplace_back(static_cast<int>(i + 1), at);
            AnalysisControl control;
            control.pixel = at;
            control.label = static_cast<int>(i + 1);
            analysis.course.controls.push_back(control);
        }
        for (std::size_t i = 0; i < k.landmarks; ++i) {
            const LandmarkSquareOverlay square{
                {double(i % 40) * 15, double(i / 40) * 15}, 0xFF6D4C41, 1.0, "L", std::nullopt};
            canvas.landmarkSquares.push_back(square);
            analysis.landmarkSquares.push_back(square);
        }
        EXPECT_EQ(MapStageFrames::paintsAside(canvas), k.aside) << "GPS mode";
        EXPECT_EQ(MapStageFrames::paintsAside(analysis), k.aside) << "analysis";
    }
}

}  // namespace
}  // namespace korvalt
