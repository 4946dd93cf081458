#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "app/main/main_window.h"
#include "app/screens/field/field_screen.h"
#include "app/screens/field/show_chart_body.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/tests/screens/shipped_field_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/overlay_host.h"
#include "app/views/show_step_chart.h"
#include "app/views/show_time_chart.h"
#include "base/atomic_file_writer.h"
#include "core/models/pixel_track.h"

namespace korvalt {
namespace {

const Instant kT0 = std::chrono::sys_days{std::chrono::year{2026} / 5 / 1} + std::chrono::hours(10);

Instant at(double sec) {
    return kT0 + std::chrono::milliseconds(static_cast<std::int64_t>(sec * 1000));
}

TrackPoint fixAt(double sec, double lat) {
    TrackPoint p;
    p.lat = lat;
    p.lon = 30.0;
    p.t = at(sec);
    return p;
}

// The play stage of a GPS-fact run on a map: start, two controls timed 5:00 and 9:00, the
// finish, a drawn track and raw fixes.
class FieldPlayStageTest : public ::testing::Test {
  protected:
    FieldPlayStageTest() {
        screen_test::putShippedScenarioFiles(fake_.assets);
        services_ = std::make_unique<AppServices>(
            screen_test::withImageDecoder(fake_.services(), decoder_));
        window_ = std::make_unique<MainWindow>(*services_);
        window_->resize(1280, 800);
        window_->show();
        ui_test::settle();
        screen_ = new FieldScreen(*services_, {.scenarioId = "S01"});
        window_->pushScreen(screen_);
        frames();

        FieldController& c = screen_->controller();
        c.setBackgroundFile(mapPicture());
        c.applyWorkModeLocally(WorkMode::gpsFact);
        // The scenario's own refresh after the map load runs before the stage is set up.
        frames();
        FieldSession& s = c.session();
        s.scenario.workMode = WorkMode::gpsFact;
        AnalysisCourse& course = s.course.analysisCourse;
        course.start = Pixel{80, 300};
        AnalysisControl kp1;
        kp1.pixel = {240, 120};
        kp1.label = 1;
        AnalysisControl kp2;
        kp2.pixel = {420, 240};
        kp2.label = 2;
        AnalysisControl finish;
        finish.pixel = {560, 100};
        finish.isFinish = true;
        course.controls = {kp1, kp2, finish};
        for (WorkMode mode : {WorkMode::gpsFact, WorkMode::mapPlan}) {
            CourseParamsState& p = s.course.modeParams[mode];
            p.slots.resize(2);
            p.slots[0].number = 1;
            p.slots[0].at = std::chrono::seconds(300);
            p.slots[1].number = 2;
            p.slots[1].at = std::chrono::seconds(540);
            p.finishAt = std::chrono::seconds(800);
        }
        s.tracks.modeTracks[WorkMode::mapPlan] =
            PixelTrack{PixelTrackSource::manualB,
                       {{80, 300, 0}, {240, 120, 300}, {420, 240, 540}, {560, 100, 800}}};
        for (int i = 0; i <= 80; ++i) {
            s.tracks.rawGps.push_back(fixAt(i * 10, 60.0 + i * 0.0001));
        }
        s.scenario.stage = FieldStage::play;
        // A play-stage cube that offers every command of the stage's row.
        CubeDef cube = *s.scenario.selectedCube;
        cube.stage = FieldStage::play;
        cube.actions = {"show", "play", "cancel", "startFrom", "share"};
        cube.actionsByOs.clear();
        s.scenario.selectedCube = cube;
        changed();
    }

    void frames() {
        for (int i = 0; i < 4; ++i) {
            ui_test::settle();
            fake_.timers.runFrame();
        }
        ui_test::settle();
    }
    void changed() {
        static_cast<FieldPorts&>(*screen_).changed();
        frames();
    }
    std::filesystem::path mapPicture() {
        return screen_test::writeRingsMapPicture(fake_.folders.root());
    }
    // The row cell of the top bar whose label starts with `label`.
    QWidget* cell(const QString& label) {
        return ui_test::findToolCell(window_.get(), label, true);
    }
    OverlayHost& overlays() { return window_->screens().overlays(); }

    FakeAppServices fake_;
    QtImageDecoder decoder_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<MainWindow> window_;
    FieldScreen* screen_ = nullptr;
};

TEST_F(FieldPlayStageTest, StartFromListsTheCourseAndMovesTheHead) {
    QWidget* startFrom = cell(QStringLiteral("Start from"));
    ASSERT_NE(startFrom, nullptr);
    QTest::mouseClick(startFrom, Qt::LeftButton);
    frames();
    ASSERT_EQ(overlays().count(), 1);
    auto* sheet = ui_test::findByName<QWidget>(window_.get(), QStringLiteral("playOriginSheet"));
    ASSERT_NE(sheet, nullptr);
    QStringList labels;
    QPushButton* kp2 = nullptr;
    for (int i = 0; i < 4; ++i) {
        auto* row = ui_test::findByName<QPushButton>(sheet, QStringLiteral("origin%1").arg(i));
        ASSERT_NE(row, nullptr);
        labels << row->text();
        EXPECT_EQ(row->isChecked(), i == 0) << i;
        if (row->text() == QStringLiteral("КП 2")) {
            kp2 = row;
        }
    }
    EXPECT_EQ(labels, (QStringList{"Start", "КП 1", "КП 2", "Finish"}));
    ui_test::screenshot(window_.get(), QStringLiteral("field_play_start_from"));
    ASSERT_NE(kp2, nullptr);
    QTest::mouseClick(kp2, Qt::LeftButton);
    frames();
    EXPECT_EQ(overlays().count(), 0);
    EXPECT_EQ(screen_->controller().session().show.playOriginIndex, 1);
    // The playback bar shows once the track line is on.
    screen_->controller().session().show.showTrackLine = true;
    changed();
    auto* time = ui_test::findByName<QLabel>(window_.get(), QStringLiteral("playTime"));
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->isVisible());
    EXPECT_EQ(time->text(), QStringLiteral("540s"));
    ui_test::screenshot(window_.get(), QStringLiteral("field_play_from_kp2"));
}

TEST_F(FieldPlayStageTest, TheShowChooserOpensTheDistanceChartInPlaceOfTheMap) {
    // Without a progress the Show report moves no route on: the stage stays where it is.
    screen_->controller().session().scenario.progress.reset();
    QWidget* show = cell(QStringLiteral("Show"));
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->accessibleName(), QStringLiteral("Show…"));
    QTest::mouseClick(show, Qt::LeftButton);
    frames();
    ASSERT_EQ(overlays().count(), 1);
    ui_test::screenshot(window_.get(), QStringLiteral("field_play_show_chooser"));
    const QString distance =
        QString::fromUtf8(screen_->controller().copy().showChoiceDistance().data());
    QAbstractButton* row = nullptr;
    for (QAbstractButton* b : window_->findChildren<QAbstractButton*>()) {
        if (b->text() == distance) {
            row = b;
        }
    }
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    frames();
    EXPECT_EQ(overlays().count(), 0);
    auto* body = ui_test::findByName<ShowChartBody>(window_.get(), QStringLiteral("showChartBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isVisible());
    const auto charts = body->findChildren<QWidget*>(QStringLiteral("showChart"));
    ASSERT_EQ(charts.size(), 1);
    EXPECT_NE(dynamic_cast<ShowTimeChart*>(charts[0]), nullptr);
    // The chart stands in for the whole map stage: its title says what it shows, and neither
    // the Show banner nor the playback bar is left over it.
    for (const char* name : {"showModeBanner", "playBar"}) {
        for (QWidget* w : window_->findChildren<QWidget*>(QString::fromLatin1(name))) {
            EXPECT_FALSE(w->isVisible()) << name;
        }
    }
    ui_test::screenshot(window_.get(), QStringLiteral("field_play_show_distance"));
}

TEST_F(FieldPlayStageTest, TheGeorefTransformViewMatchesItsGolden) {
    FieldSession& s = screen_->controller().session();
    auto event = [](double sec, int total, int inT, double acc, double res) {
        GeorefChangeEvent e;
        e.atUtc = at(sec);
        e.totalAnchors = total;
        e.transformAnchors = inT;
        e.maxAccuracyAllM = acc;
        e.maxAccuracyTransformM = acc * 0.6;
        e.maxResidualAllM = res;
        e.maxResidualTransformM = res * 0.5;
        return e;
    };
    s.georef.events = {event(60, 2, 2, 12, 6), event(240, 3, 3, 9, 4), event(480, 5, 4, 7, 3)};
    s.show.gpsShow = GpsShowGeorefTransform{};
    const auto view = screen_->controller().showChartView();
    ASSERT_TRUE(view);
    ShowChartBody body;
    body.resize(800, 600);
    body.setView(*view, screen_->controller().copy());
    body.show();
    ui_test::settle();
    // The chart widgets carry no meta-object of their own: count them by name.
    EXPECT_EQ(body.findChildren<QWidget*>(QStringLiteral("showChart")).size(), 2);
    const QImage picture = body.grab().toImage();
    ui_test::saveScreenshot(picture, KORVALT_SCREENSHOT_DIR,
                            QStringLiteral("field_show_georef_transform"));
    EXPECT_TRUE(ui_test::matchesGolden(picture, QStringLiteral("field_show_georef_transform")));
}

}  // namespace
}  // namespace korvalt
