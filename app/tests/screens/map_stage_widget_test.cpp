#include "app/screens/field/map_stage_widget.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/field/field_controller.h"
#include "app/field/map_view.h"
#include "app/screens/field/field_frame_widgets.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/tests/support/quiet_field_ports.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

// One simulated touch screen for the file: the toolkit keeps every device it is told of until
// the application ends, so a device per test would only pile up.
QPointingDevice* touchScreen() {
    static QPointingDevice* const device = QTest::createTouchDevice();
    return device;
}

// The window as the stage's controller sees it: a change repaints the stage.
class StagePorts final : public QuietFieldPorts {
  public:
    void changed() override {
        if (stage != nullptr) {
            stage->update();
        }
    }
    void toast(const std::string& message) override { toasts.push_back(message); }

    QWidget* stage = nullptr;
    std::vector<std::string> toasts;
};

// A map picture: paper, a grid of brown contour-like lines and a lake.
QImage mapPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xEE, 0xD8));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8B, 0x5A, 0x2B), std::max(1, w / 200)));
    for (int i = 1; i < 8; ++i) {
        p.drawEllipse(QPointF(w * 0.55, h * 0.5), w * 0.05 * i, h * 0.06 * i);
    }
    p.fillRect(QRectF(w * 0.06, h * 0.1, w * 0.18, h * 0.2), QColor(0x7F, 0xC8, 0xF0));
    p.end();
    return image;
}

class MapStageWidgetTest : public ::testing::Test {
  protected:
    MapStageWidgetTest() {
        c = std::make_unique<FieldController>(fake.services(), ports, FieldLaunch{});
    }
    ~MapStageWidgetTest() override {
        stage.reset();
        c.reset();
    }

    void loadMap(int w, int h) {
        auto& map = c->session().map;
        map.image = DecodedImage{w, h, std::make_shared<QtImagePixels>(mapPicture(w, h))};
        map.imageWidthPx = w;
        map.imageHeightPx = h;
        map.tip = Pixel{w / 2.0, h / 2.0};
        c->session().scenario.stage = FieldStage::course;
        c->session().scenario.workMode = WorkMode::mapPlan;
    }
    void showStage(int w, int h) {
        stage = std::make_unique<MapStageWidget>(*c);
        ports.stage = stage.get();
        stage->resize(w, h);
        stage->show();
        ui_test::settle();
    }
    FieldSession::MapView& map() { return c->session().map; }
    std::optional<Pixel> imageAt(QPointF p) {
        return stageToImage(map(), {p.x(), p.y()}, *map().stageSize);
    }
    void wheel(QPointF at, int angle) {
        QWheelEvent event(at, stage->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(stage.get(), &event);
    }

    FakeAppServices fake;
    StagePorts ports;
    std::unique_ptr<FieldController> c;
    std::unique_ptr<MapStageWidget> stage;
};

// A 1000 × 500 map in a 500 × 500 stage: at zoom 1 image (x, y) lies at stage
// (x / 2, 125 + y / 2).
class WideMapStageTest : public MapStageWidgetTest {
  protected:
    WideMapStageTest() {
        loadMap(1000, 500);
        showStage(500, 500);
    }
};

TEST_F(WideMapStageTest, RecordsTheStageSizeAndAPrimaryClickPutsTheTipUnderThePointer) {
    ASSERT_TRUE(map().stageSize);
    EXPECT_EQ(map().stageSize->width, 500);
    EXPECT_EQ(map().stageSize->height, 500);
    QTest::mouseClick(stage.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    ASSERT_TRUE(map().tip);
    EXPECT_NEAR(map().tip->x, 600, 1e-9);
    EXPECT_NEAR(map().tip->y, 250, 1e-9);

    // A right click leaves it.
    QTest::mouseClick(stage.get(), Qt::RightButton, Qt::NoModifier, QPoint(100, 200));
    EXPECT_NEAR(map().tip->x, 600, 1e-9);
}

TEST_F(WideMapStageTest, MiddleDragPansWithinTheClamp) {
    map().zoom = 2.0;
    struct Case {
        int drag;
        double pan;
    };
    for (const Case& k : {Case{100, 100}, Case{400, 250}, Case{-400, -250}}) {
        map().pan = {};
        const QPoint from(250, 250);
        QTest::mousePress(stage.get(), Qt::MiddleButton, Qt::NoModifier, from);
        QTest::mouseMove(stage.get(), from + QPoint(k.drag / 2, 0));
        QTest::mouseMove(stage.get(), from + QPoint(k.drag, 3));
        QTest::mouseRelease(stage.get(), Qt::MiddleButton, Qt::NoModifier,
                            from + QPoint(k.drag, 3));
        EXPECT_NEAR(map().pan.dx, k.pan, 1e-9) << k.drag;
        EXPECT_EQ(map().pan.dy, 0.0) << k.drag;
    }
    // Panning never moved the tip.
    EXPECT_EQ(map().tip, (Pixel{500, 250}));
}

TEST_F(WideMapStageTest, AWheelNotchZoomsAboutTheCursor) {
    const QPointF cursor(400, 250);
    const Pixel before = *imageAt(cursor);
    wheel(cursor, 120);
    EXPECT_NEAR(map().zoom, 1.25, 1e-12);
    const Pixel after = *imageAt(cursor);
    EXPECT_LT(std::hypot(after.x - before.x, after.y - before.y), 0.5);
    // Half notches add up to one.
    wheel(cursor, -60);
    EXPECT_NEAR(map().zoom, 1.25, 1e-12);
    wheel(cursor, -60);
    EXPECT_NEAR(map().zoom, 1.0, 1e-12);
}

TEST_F(WideMapStageTest, ZoomKeysStepInAndOut) {
    QTest::keyClick(stage.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_NEAR(map().zoom, 1.25, 1e-12);
    QTest::keyClick(stage.get(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_NEAR(map().zoom, 1.0, 1e-12);
    // Without Ctrl the keys do nothing.
    QTest::keyClick(stage.get(), Qt::Key_Equal);
    EXPECT_NEAR(map().zoom, 1.0, 1e-12);
}

TEST_F(WideMapStageTest, DraggingThePlaybackSliderStopsTheReplayAtItsPosition) {
    c->session().scenario.stage = FieldStage::play;
    c->session().show.playing = true;
    MapStageChrome chrome;
    chrome.playback = PlaybackBar{0.0, 60.0};
    stage->setChrome(chrome);
    QSlider* slider = stage->playSlider();
    ASSERT_TRUE(slider->isVisible());
    const QRect r = slider->rect();
    const QPoint handle(4, r.center().y());
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, handle);
    QTest::mouseMove(slider, QPoint(r.width() / 2, r.center().y()));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier,
                        QPoint(r.width() / 2, r.center().y()));
    EXPECT_FALSE(c->session().show.playing);
    EXPECT_GT(c->session().show.playTSec, 10.0);
    EXPECT_NEAR(c->session().show.playTSec, slider->value() / 10.0, 1e-9);
}

TEST_F(WideMapStageTest, ATouchHeldOnAMarkSnapsTheTipToIt) {
    c->session().course.course.controls.emplace_back(1, Pixel{600, 250});
    QPointingDevice* device = touchScreen();
    QTest::touchEvent(stage.get(), device).press(0, QPoint(310, 250));
    fake.timers.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(map().tip, (Pixel{600, 250}));
    QTest::touchEvent(stage.get(), device).release(0, QPoint(310, 250));
}

TEST_F(WideMapStageTest, NothingActsAfterTheControllerIsDisposed) {
    // A touch armed the long press on the mark under it.
    c->session().course.course.controls.emplace_back(1, Pixel{600, 250});
    QPointingDevice* device = touchScreen();
    QTest::touchEvent(stage.get(), device).press(0, QPoint(310, 250));
    c->dispose();
    fake.timers.advance(std::chrono::milliseconds(1000));
    QTest::touchEvent(stage.get(), device).release(0, QPoint(310, 250));
    QTest::mouseClick(stage.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 250));
    EXPECT_EQ(map().tip, (Pixel{500, 250}));
}

// The stage as a user sees it: a small fixed map, a course, a map-plan track, the tip and the
// chrome over it.
class CourseStageTest : public MapStageWidgetTest {
  protected:
    void placeCourse() {
        auto& course = c->session().course;
        AnalysisCourse& a = course.analysisCourse;
        a.start = Pixel{10, 38};
        a.controls.push_back(control({26, 12}, 1));
        a.controls.push_back(control({46, 30}, 2));
        a.controls.push_back(control({56, 8}, std::nullopt, true));
        CourseState& placed = course.course;
        placed.start.emplace().pixel = Pixel{10, 38};
        placed.controls.emplace_back(1, Pixel{26, 12});
        placed.controls.emplace_back(2, Pixel{46, 30});
        placed.finish.emplace().pixel = Pixel{56, 8};
        PixelTrack plan{PixelTrackSource::manualB, {}};
        const std::vector<Pixel> bends{{10, 38}, {18, 24}, {26, 12}, {38, 22},
                                       {46, 30}, {52, 18}, {56, 8}};
        for (std::size_t i = 0; i < bends.size(); ++i) {
            plan.points.push_back({bends[i].x, bends[i].y, 20.0 * double(i)});
        }
        c->session().tracks.modeTracks[WorkMode::mapPlan] = plan;
        PixelTrack fact{PixelTrackSource::gps, {}};
        for (int i = 0; i <= 120; ++i) {
            const double t = i;
            fact.points.push_back({10 + 46 * t / 120 + 3 * std::sin(t / 9), 38 - 30 * t / 120, t});
        }
        c->session().tracks.modeTracks[WorkMode::gpsFact] = fact;
        map().tip = Pixel{34, 36};
    }
    static AnalysisControl control(Pixel at, std::optional<int> label, bool finish = false) {
        AnalysisControl k;
        k.pixel = at;
        k.label = label;
        k.isFinish = finish;
        return k;
    }
    MapStageChrome chrome() const {
        MapStageChrome chrome;
        chrome.bannerTitle = QStringLiteral("GPS fact");
        chrome.anchorCount = 3;
        chrome.footer = QStringLiteral("CP04 \u00b7 Place the course \u00b7 easy");
        return chrome;
    }
};

TEST_F(CourseStageTest, GoldenAt320By240) {
    loadMap(64, 48);
    placeCourse();
    showStage(320, 240);
    stage->setChrome(chrome());
    ui_test::settle();
    const QImage shot = stage->grab().toImage();
    ui_test::screenshot(stage.get(), QStringLiteral("map_stage_320x240"));
    EXPECT_TRUE(ui_test::matchesGolden(shot, QStringLiteral("map_stage_320x240"),
                                       {.channelTolerance = 8, .maxDifferentFraction = 0.002}));
}

// The Show banner spans the stage 4 px from its left, top and right edges, in at most two lines
// whose second ends with "…" when the title goes on; the anchor card sits 4 px from the top and
// right edges, over the banner's end, and the banner's text stops short of it.
TEST_F(CourseStageTest, TheBannerAndTheAnchorCardSitFourPixelsFromTheEdges) {
    loadMap(64, 48);
    showStage(320, 240);
    const QString longTitle = QStringLiteral(
        "Controls and finish with their split times against the fitted track of the whole run");
    struct Case {
        const char* name;
        QString title;
        std::optional<int> anchors;
        qsizetype lines;
        bool cut;
    };
    const Case cases[] = {
        {"short title beside the card", QStringLiteral("GPS fact"), 12, 1, false},
        {"long title alone", longTitle, std::nullopt, 2, true},
        {"long title beside the card", longTitle, 3, 2, true},
    };
    auto* banner =
        ui_test::findByName<ShowModeBanner>(stage.get(), QStringLiteral("showModeBanner"));
    auto* panel =
        ui_test::findByName<CompassInfoPanel>(stage.get(), QStringLiteral("compassInfoPanel"));
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(panel, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MapStageChrome chrome;
        chrome.bannerTitle = k.title;
        chrome.anchorCount = k.anchors;
        stage->setChrome(chrome);
        ui_test::settle();
        ASSERT_TRUE(banner->isVisible());
        EXPECT_EQ(banner->geometry().topLeft(), QPoint(4, 4));
        EXPECT_EQ(banner->geometry().right(), 320 - 4 - 1);
        const QStringList lines = banner->shownLines(banner->width());
        ASSERT_EQ(lines.size(), k.lines) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines.last().endsWith(QStringLiteral("\u2026")), k.cut)
            << lines.last().toStdString();
        EXPECT_EQ(banner->height(), 12 + k.lines * banner->fontMetrics().height());
        // The whole title stays the banner's text.
        EXPECT_EQ(banner->text(), QStringLiteral("Show: ") + k.title);
        EXPECT_EQ(panel->isVisible(), k.anchors.has_value());
        if (k.anchors) {
            const QRect card = panel->cardRect().translated(panel->pos());
            EXPECT_EQ(card.top(), 4);
            EXPECT_EQ(card.right(), 320 - 4 - 1);
            EXPECT_EQ(panel->text(), QStringLiteral("\u2693 %1").arg(*k.anchors));
            // The panel lies over the banner; the banner's text ends left of the card.
            const QFontMetrics m = banner->fontMetrics();
            for (const QString& line : lines) {
                EXPECT_LT(banner->x() + 10 + m.horizontalAdvance(line), card.left())
                    << line.toStdString();
            }
        }
    }
    ui_test::screenshot(stage.get(), QStringLiteral("map_stage_banner_two_lines"));
}

// The stage keeps its frame image from one paint to the next: each frame starts again from the
// map, so nothing of the course and tracks it no longer shows stays behind.
TEST_F(CourseStageTest, EachFrameStartsFromTheMapNotFromTheFrameBefore) {
    loadMap(64, 48);
    placeCourse();
    showStage(320, 240);
    const QImage withCourse = stage->grab().toImage();

    c->session().course = {};
    c->session().tracks.modeTracks.clearAll();
    map().tip.reset();
    const QImage after = stage->grab().toImage();
    EXPECT_NE(after, withCourse);

    MapStageWidget fresh(*c);
    fresh.resize(320, 240);
    fresh.show();
    ui_test::settle();
    EXPECT_EQ(after, fresh.grab().toImage());
}

int largestChannelDifference(const QImage& a, const QImage& b) {
    const QImage p = a.convertToFormat(QImage::Format_ARGB32);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32);
    if (p.size() != q.size()) {
        return 255;
    }
    int worst = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            const QRgb u = p.pixel(x, y);
            const QRgb v = q.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                              std::abs(qBlue(u) - qBlue(v)), std::abs(qAlpha(u) - qAlpha(v))});
        }
    }
    return worst;
}

// A pan by whole pixels moves the kept map picture and track layers instead of painting them
// anew; the frames after it, and after a replay step on top, are what a stage with nothing kept
// paints, up to the few levels a layer's extra blending rounds.
TEST_F(CourseStageTest, FramesAfterAWholePixelPanMatchAStageThatKeptNothing) {
    loadMap(640, 480);
    placeCourse();
    for (auto mode : {WorkMode::mapPlan, WorkMode::gpsFact}) {
        for (auto& p : c->session().tracks.modeTracks[mode]->points) {
            p.x *= 10;
            p.y *= 10;
        }
    }
    auto& a = c->session().course.analysisCourse;
    a.start = Pixel{a.start->x * 10, a.start->y * 10};
    for (auto& k : a.controls) {
        k.pixel = {k.pixel.x * 10, k.pixel.y * 10};
    }
    c->session().scenario.stage = FieldStage::play;
    c->session().show.playing = true;
    c->session().show.playTSec = 50;
    c->session().show.rgVizPrefs.speedColors = true;
    c->session().show.rgVizPrefs.tickSec = 10;
    showStage(400, 300);
    map().zoom = 2.5;
    const auto fresh = [&] {
        MapStageWidget other(*c);
        other.resize(stage->size());
        other.show();
        ui_test::settle();
        return other.grab().toImage();
    };
    const QImage before = stage->grab().toImage();

    struct Step {
        const char* what;
        QPoint drag;
        double playTSec;
    };
    for (const Step& step :
         {Step{"pan right and up", {37, -23}, 50.0}, Step{"replay tick after the pan", {}, 51.0},
          Step{"pan left and down", {-61, 45}, 51.0}, Step{"pan and tick", {12, 7}, 53.0}}) {
        if (!step.drag.isNull()) {
            const QPoint from(200, 150);
            const PanOffset panBefore = map().pan;
            QTest::mousePress(stage.get(), Qt::MiddleButton, Qt::NoModifier, from);
            QTest::mouseMove(stage.get(), from + step.drag);
            QTest::mouseRelease(stage.get(), Qt::MiddleButton, Qt::NoModifier, from + step.drag);
            ASSERT_NEAR(map().pan.dx - panBefore.dx, step.drag.x(), 1e-9) << step.what;
            ASSERT_NEAR(map().pan.dy - panBefore.dy, step.drag.y(), 1e-9) << step.what;
        }
        c->session().show.playTSec = step.playTSec;
        const QImage kept = stage->grab().toImage();
        EXPECT_LE(largestChannelDifference(kept, fresh()), 4) << step.what;
        // The frames did move: a stage that kept the first frame would be caught.
        EXPECT_GT(largestChannelDifference(kept, before), 64) << step.what;
    }
}

// A session far beyond any real one (a quarter of a million track points) has its frames painted
// aside: the turn that asked for one shows the last frame, and the new one comes when done.
// The stage may go while a frame is being painted.
TEST_F(CourseStageTest, AFrameBeyondAnyRealSessionIsPaintedAsideAndShownWhenDone) {
    loadMap(640, 480);
    placeCourse();
    PixelTrack longRun{PixelTrackSource::manualB, {}};
    constexpr int kPoints = 250'000;
    for (int i = 0; i < kPoints; ++i) {
        const double a = i * 1e-3;
        longRun.points.push_back({320 + 250 * std::sin(a), 240 + 200 * std::cos(a * 0.7), a});
    }
    // What the stage shows without the long run.
    showStage(400, 300);
    const QImage plain = stage->grab().toImage();
    c->session().tracks.modeTracks[WorkMode::mapPlan] = longRun;
    ASSERT_TRUE(MapStageFrames::paintsAside(c->paintMapStage()));
    // The frame a stage shows once it has painted what it was asked for.
    const auto shown = [](MapStageWidget& stage) {
        stage.grab();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !stage.framePaintedAside(); }, 60'000));
        return stage.grab().toImage();
    };

    stage->update();
    const QImage first = shown(*stage);
    EXPECT_GT(largestChannelDifference(plain, first), 64);
    // Nothing changed: the frame is shown again, not painted again.
    EXPECT_EQ(stage->grab().toImage(), first);
    EXPECT_FALSE(stage->framePaintedAside());

    // The tip moves: the turn shows the last frame while the new one is painted aside.
    QTest::mouseClick(stage.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 90));
    const QImage meanwhile = stage->grab().toImage();
    EXPECT_TRUE(stage->framePaintedAside());
    EXPECT_EQ(meanwhile, first);
    const QImage moved = shown(*stage);
    EXPECT_GT(largestChannelDifference(moved, first), 64);
    MapStageWidget fresh(*c);
    fresh.resize(stage->size());
    fresh.show();
    EXPECT_LE(largestChannelDifference(moved, shown(fresh)), 4);

    // Gone while a frame is being painted: the frame is finished and dropped.
    QTest::mouseClick(stage.get(), Qt::LeftButton, Qt::NoModifier, QPoint(260, 200));
    stage->grab();
    EXPECT_TRUE(stage->framePaintedAside());
    ports.stage = nullptr;
    stage.reset();
    ui_test::settle();
}

TEST_F(CourseStageTest, ScreenshotsInMapPlanAndGpsFact) {
    loadMap(640, 480);
    showStage(800, 560);
    // The course of the golden, ten times larger.
    placeCourse();
    auto scale = [](Pixel& p) { p = {p.x * 10, p.y * 10}; };
    auto& a = c->session().course.analysisCourse;
    scale(*a.start);
    for (auto& k : a.controls) {
        scale(k.pixel);
    }
    auto& placed = c->session().course.course;
    scale(*placed.start->pixel);
    scale(*placed.finish->pixel);
    for (auto& k : placed.controls) {
        scale(*k.pixel);
    }
    for (auto mode : {WorkMode::mapPlan, WorkMode::gpsFact}) {
        for (auto& p : c->session().tracks.modeTracks[mode]->points) {
            p.x *= 10;
            p.y *= 10;
        }
    }
    scale(*map().tip);

    // Map plan, replaying both tracks at 50 s.
    c->session().scenario.stage = FieldStage::play;
    c->session().show.playing = true;
    c->session().show.playTSec = 50;
    MapStageChrome playing = chrome();
    playing.playback = PlaybackBar{50, 120};
    stage->setChrome(playing);
    ui_test::settle();
    EXPECT_TRUE(std::filesystem::exists(
        ui_test::screenshot(stage.get(), QStringLiteral("map_stage_map_plan_play"))));

    // GPS fact while the course is placed: the tip is grey.
    c->session().scenario.workMode = WorkMode::gpsFact;
    c->session().scenario.stage = FieldStage::course;
    c->session().show.playing = false;
    stage->setChrome(chrome());
    ui_test::settle();
    EXPECT_TRUE(std::filesystem::exists(
        ui_test::screenshot(stage.get(), QStringLiteral("map_stage_gps_fact_course"))));
}

}  // namespace
}  // namespace korvalt
