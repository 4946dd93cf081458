// The field screen's track builders feeding the real map painters (golden pictures), and the
// help sheet opened from the top bar.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <chrono>
#include <cmath>

#include "app/main/main_window.h"
#include "app/scenario/marking_session.h"
#include "app/screens/field/field_help_sheet.h"
#include "app/screens/field/field_screen.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/tests/screens/shipped_field_window.h"
#include "app/tests/support/quiet_field_ports.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/analysis_map_painter.h"
#include "app/views/map_canvas_painter.h"
#include "app/views/overlay_host.h"
#include "base/atomic_file_writer.h"

namespace korvalt {
namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr ui_test::GoldenTolerance kTolerance{8, 0.002};

// The window as a controller without a screen sees it: shown, and nothing opens.
using SilentPorts = QuietFieldPorts;

// A pale map with a few contour rings and a field, so overlays show against something.
DecodedImage sampleMap() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(0xF6, 0xF1, 0xE1));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(260, 30, 110, 70), QColor(0xFF, 0xE4, 0x9A));
    p.setPen(QPen(QColor(0xB0, 0x7A, 0x45), 1.5));
    for (int i = 0; i < 5; ++i) {
        p.drawEllipse(QPointF(150, 170), 25.0 + 18 * i, 16.0 + 12 * i);
    }
    p.end();
    return DecodedImage{kWidth, kHeight, std::make_shared<QtImagePixels>(std::move(image))};
}

AnalysisControl courseControl(const Pixel& pixel, bool finish = false) {
    AnalysisControl control;
    control.pixel = pixel;
    control.isFinish = finish;
    return control;
}

LandmarkAnchor sampleLandmark(int id, const Pixel& pixel, LandmarkUsage usage,
                              GpsTrustLevel trust) {
    return LandmarkAnchor(id, {60.0, 30.0}, pixel, Instant{}, usage,
                          {.trustLevel = trust,
                           .planKind = LandmarkPlanKind::gpsStamped,
                           .findStatus = LandmarkFindStatus::pending,
                           .sequence = id});
}

class FieldOverlayGoldensTest : public ::testing::Test {
  protected:
    FieldOverlayGoldensTest() : controller_(fake_.services(), ports_, FieldLaunch{}) {}

    FieldSession& session() { return controller_.session(); }

    static ::testing::AssertionResult matches(const QImage& image, const QString& name) {
        ui_test::saveScreenshot(image, KORVALT_SCREENSHOT_DIR, name);
        return ui_test::matchesGolden(image, name, kTolerance);
    }

    FakeAppServices fake_;
    SilentPorts ports_;
    FieldController controller_;
};

TEST_F(FieldOverlayGoldensTest, CanvasWithAPaceColouredTrackAndThreeLandmarks) {
    // 200 fixes a second apart on a loop, faster on the straight and slower in the turn.
    std::vector<PixelTrackPoint> run;
    double angle = 0;
    for (int i = 0; i < 200; ++i) {
        const double speed = 2.8 + 1.6 * std::sin(i / 17.0);
        angle += speed / 95.0;
        run.push_back(
            {200 + 130 * std::cos(angle), 150 + 95 * std::sin(angle), static_cast<double>(i)});
    }
    SimilarityTransform transform;
    transform.scale = 1.0;
    session().georef.transform = transform;
    session().tracks.modeTracks[WorkMode::gpsFact] =
        PixelTrack{.source = PixelTrackSource::gps, .points = run};
    session().show.rgVizPrefs.speedColors = true;
    session().show.rgVizPrefs.tickSec = 20;
    session().georef.landmarks = {
        sampleLandmark(1, {90, 70}, LandmarkUsage::inTransform, GpsTrustLevel::ok),
        sampleLandmark(2, {310, 120}, LandmarkUsage::validation, GpsTrustLevel::weak),
        sampleLandmark(3, {210, 250}, LandmarkUsage::rejected, GpsTrustLevel::bad)};

    MapCanvasPainterInput input;
    input.image = sampleMap();
    input.circleDiameterPx = 16;
    for (const PixelTrackPoint& p : run) {
        input.trackPixels.push_back({p.x, p.y});
    }
    input.trailSegments = controller_.segmentsFromGpsTrack(transform, {.speedColor = true});
    ASSERT_EQ(input.trailSegments.size(), 199u);
    input.segmentsOn = true;
    input.showTrack = true;
    input.tickDots = controller_.tickDotsFor(run, std::nullopt);
    input.landmarkSquares = controller_.landmarkSquareOverlays();
    ASSERT_EQ(input.landmarkSquares.size(), 3u);

    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    MapCanvasPainter::paint(painter, input, QSizeF(kWidth, kHeight));
    painter.end();
    EXPECT_TRUE(matches(image, QStringLiteral("field_canvas_pace_landmarks")));
}

TEST_F(FieldOverlayGoldensTest, AnalysisMapWithALegLossHandlesAndFog) {
    AnalysisCourse& course = session().course.analysisCourse;
    course.start = Pixel{60, 240};
    course.controls = {courseControl({110, 80}), courseControl({250, 60}),
                       courseControl({330, 190}), courseControl({200, 260}, true)};
    for (int i = 0; i < 3; ++i) {
        course.controls[static_cast<std::size_t>(i)].label = 31 + i;
    }
    session().show.selectedLegIndex = 1;
    session().show.gpsFitOverlay.locks.set(2, {258, 72});

    // A CP16 runner just leaving the first control, heading east under the fog.
    CubeDef cp16;
    cp16.id = "CP16";
    session().scenario.selectedCube = cp16;
    const std::vector<Pixel> planned{{110, 80}, {250, 60}, {330, 190}};
    session().modes.marking = std::make_unique<MarkingSession>(
        MarkingDerived{.trackLengthPx = 300, .klMPerPx = 1, .rpPx = 200}, false,
        std::vector<MarkingTarget>{}, planned);
    session().modes.marking->setMoving(true);
    while (session().modes.marking->s() < 2) {
        session().modes.marking->tick(1.0);
    }

    AnalysisMapPainterInput input;
    input.image = sampleMap();
    input.imageWidthPx = kWidth;
    input.imageHeightPx = kHeight;
    input.course = controller_.paintAnalysisCourse();
    input.circleDiameterPx = 16;
    input.highlightedLeg = controller_.highlightedLegPixels();
    const std::vector<LegStat> stats{{0, 120, 110}, {1, 100, 80}, {2, 90, 90}, {3, 60, 55}};
    input.highlightedLegLabel = controller_.selectedLegLossLabel(stats);
    ASSERT_EQ(input.highlightedLegLabel, "+20s · 20%");
    input.fitLockHandles = controller_.fitLockHandleOverlays();
    input.homeRunFog = controller_.homeRunFogOverlay();
    ASSERT_TRUE(input.homeRunFog);

    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    AnalysisMapPainter::paint(painter, input, QSizeF(kWidth, kHeight));
    painter.end();
    EXPECT_TRUE(matches(image, QStringLiteral("field_analysis_leg_fog")));
}

TEST(FieldHelpLineTest, ShippedTextStaysPlainText) {
    std::unique_ptr<QLabel> line(
        helpLine(QStringLiteral("Now"), QStringLiteral("Tap <b>Start</b> & \"go\"")));
    QTextDocument shown;
    shown.setHtml(line->text());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("Now: Tap <b>Start</b> & \"go\""));
}

// The field screen in the real window over the shipped catalogue and texts.
class FieldHelpSheetTest : public ::testing::Test {
  protected:
    FieldHelpSheetTest() {
        screen_test::putShippedScenarioFiles(fake_.assets);
        services_ = std::make_unique<AppServices>(
            screen_test::withImageDecoder(fake_.services(), decoder_));
        window_ = std::make_unique<MainWindow>(*services_);
        window_->resize(1280, 800);
        window_->show();
        ui_test::settle();
    }

    FieldScreen* push(FieldLaunch launch) {
        auto* screen = new FieldScreen(*services_, std::move(launch));
        window_->pushScreen(screen);
        for (int i = 0; i < 4; ++i) {
            ui_test::settle();
            fake_.timers.runFrame();
        }
        ui_test::settle();
        return screen;
    }

    OverlayHost& overlays() { return window_->screens().overlays(); }

    FakeAppServices fake_;
    QtImageDecoder decoder_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(FieldHelpSheetTest, HelpOpensWithTheCompassLineAndOkClosesIt) {
    FieldScreen* screen = push({.scenarioId = "S01"});
    // No current cube: the stage's own help.
    screen->controller().session().scenario.selectedCube.reset();
    auto* help = ui_test::findByName<QWidget>(screen, QStringLiteral("helpCell"));
    ASSERT_NE(help, nullptr);
    QTest::mouseClick(help, Qt::LeftButton);
    ui_test::settle();

    ASSERT_EQ(overlays().count(), 1);
    auto* sheet = ui_test::findByName<QWidget>(window_.get(), QStringLiteral("helpSheet"));
    ASSERT_NE(sheet, nullptr);
    QStringList lines;
    for (QLabel* line : sheet->findChildren<QLabel*>(QStringLiteral("helpLine"))) {
        lines << line->accessibleName();
    }
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Now: ")));
    EXPECT_EQ(lines[4], QStringLiteral("Compass: ") +
                            QString::fromUtf8(screen->controller().copy().compassDesktopHelp()));
    ui_test::screenshot(window_.get(), QStringLiteral("field_help_stage"));

    auto* ok = ui_test::findByName<QPushButton>(sheet, QStringLiteral("helpOk"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    ui_test::settle();
    EXPECT_EQ(overlays().count(), 0);
}

TEST_F(FieldHelpSheetTest, CubeHelpNamesTheCubeAndItsStep) {
    FieldScreen* screen = push({.scenarioId = "S01"});
    auto* help = ui_test::findByName<QWidget>(screen, QStringLiteral("helpCell"));
    ASSERT_NE(help, nullptr);
    QTest::mouseClick(help, Qt::LeftButton);
    ui_test::settle();
    auto* title = ui_test::findByName<QLabel>(window_.get(), QStringLiteral("helpTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().contains(QStringLiteral("CP01")));
    ui_test::screenshot(window_.get(), QStringLiteral("field_help_cube"));
}

}  // namespace
}  // namespace korvalt
