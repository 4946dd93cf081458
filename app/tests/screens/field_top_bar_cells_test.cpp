// The field screen's drawn top bar in the real window: each fixed cell and the dial run the
// field screen's own command.

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include <iostream>
#include <sstream>

#include "app/main/main_window.h"
#include "app/screens/field/field_screen.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/tests/screens/shipped_field_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/compass_dial.h"
#include "app/views/message_bar.h"
#include "app/views/overlay_host.h"
#include "base/atomic_file_writer.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

// Everything written to std::cerr while it lives.
class TopBarCellsCerrCapture {
  public:
    TopBarCellsCerrCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~TopBarCellsCerrCapture() { std::cerr.rdbuf(previous_); }
    std::string text() const { return captured_.str(); }

  private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

// The field screen in the real window over the shipped catalogue, fake time and temporary
// folders, at the step of scenario S02 where the user picks one of two parallel cubes: there
// every fixed cell of the bar is shown and enabled.
class FieldTopBarCellsTest : public ::testing::Test, protected screen_test::ShippedFieldWindow {
  protected:
    std::filesystem::path mapPicture() {
        QImage image(640, 400, QImage::Format_RGB32);
        image.fill(QColor(0xF4, 0xEE, 0xD8));
        const std::filesystem::path file = fake_.folders.root() / "picked" / "map.png";
        std::filesystem::create_directories(file.parent_path());
        image.save(QString::fromStdString(file.string()));
        return file;
    }

    FieldScreen* push(FieldLaunch launch) {
        auto* screen = new FieldScreen(*services_, std::move(launch));
        window_->pushScreen(screen);
        frames();
        return screen;
    }

    // S02 with a map and its course cubes done: the step where the user picks one of two
    // parallel cubes, with Paral shown and the cube code tappable.
    FieldScreen* atTheParallelStep() {
        FieldScreen* screen = push({.scenarioId = "S02"});
        FieldController& c = screen->controller();
        c.setBackgroundFile(mapPicture());
        frames();
        ScenarioProgress progress = ScenarioProgress::fresh("S02");
        progress.completedCubes = {"CP01", "CP02"};
        c.session().scenario.progress = progress;
        c.refreshScenarioUi();
        frames();
        return screen;
    }

    // S04 at its GPS cube with a track: Next and Export are on.
    FieldScreen* withATrackAtTheGpsCube() {
        FieldScreen* screen = push({.scenarioId = "S04"});
        FieldController& c = screen->controller();
        const Instant t0 = fake_.clock.nowUtc();
        TrackPoint first;
        first.lat = 59.93;
        first.lon = 30.31;
        first.t = t0;
        TrackPoint second = first;
        second.lat += 0.001;
        second.t += 1s;
        c.session().tracks.rawGps = {first, second};
        c.refreshScenarioUi();
        frames();
        return screen;
    }

    QWidget* cell(FieldScreen* screen, const QString& name) {
        QWidget* found = ui_test::findByName<QWidget>(screen, name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    void tap(QWidget* target, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(target, button, {}, target->rect().center());
        frames();
    }

    MessageBar& messages() { return window_->screens().messages(); }
    OverlayHost& overlays() { return window_->screens().overlays(); }
};

TEST_F(FieldTopBarCellsTest, EveryFixedCellRunsItsCommand) {
    using Open = std::function<FieldScreen*()>;
    struct Case {
        const char* cell;
        Open open;
        // What the user sees after the tap, given the screen and what went to std::cerr.
        std::function<void(FieldScreen*, const std::string&)> check;
    };
    const auto cubeIs = [](const char* id) {
        return [id](FieldScreen* screen, const std::string&) {
            ASSERT_TRUE(screen->controller().session().scenario.selectedCube);
            EXPECT_EQ(screen->controller().session().scenario.selectedCube->id, id);
        };
    };
    const auto opensASheet = [this](FieldScreen*, const std::string&) {
        EXPECT_EQ(overlays().count(), 1);
    };
    const Open parallel = [this] { return atTheParallelStep(); };
    const Open track = [this] { return withATrackAtTheGpsCube(); };
    const std::vector<Case> cases{
        {"exitCell", track,
         [this](FieldScreen* screen, const std::string&) {
             EXPECT_NE(window_->currentScreen(), screen);
         }},
        {"backCell", parallel, cubeIs("CP02")},
        {"nextCell", track, cubeIs("CP01")},
        // The bar's Export only notes the request; exports are the command row's.
        {"exportCell", track,
         [this](FieldScreen*, const std::string& cerr) {
             EXPECT_NE(cerr.find("Export log triggered"), std::string::npos);
             EXPECT_EQ(overlays().count(), 0);
         }},
        {"settingsCell", track, opensASheet},
        {"helpCell", track, opensASheet},
        {"paralCell", parallel, opensASheet},
        {"cubeCode", parallel, opensASheet},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.cell);
        FieldScreen* screen = t.open();
        ASSERT_EQ(overlays().count(), 0);
        TopBarCellsCerrCapture cerr;
        tap(cell(screen, QString::fromLatin1(t.cell)));
        t.check(screen, cerr.text());
        while (OverlayRoute* open = overlays().top()) {
            open->dismiss();
            frames();
        }
        if (window_->currentScreen() == screen) {
            screen->pop();
            frames();
        }
    }
}

TEST_F(FieldTopBarCellsTest, HoldingTheDialIsTheLongPressAndAShortPressItsTap) {
    FieldScreen* screen = withATrackAtTheGpsCube();
    QWidget* dial = cell(screen, QStringLiteral("compassDial"));
    ASSERT_NE(dial, nullptr);
    const QPoint centre = dial->rect().center();
    QTest::mousePress(dial, Qt::LeftButton, {}, centre);
    fake_.timers.advance(CompassDial::kLongPress);
    ui_test::settle();
    EXPECT_EQ(messages().message(), QStringLiteral("Range mark: no GPS"));
    screen->controller().toast("Other message");
    QTest::mouseRelease(dial, Qt::LeftButton, {}, centre);
    frames();
    // The release after a long press is no tap.
    EXPECT_EQ(messages().message(), QStringLiteral("Other message"));

    tap(dial);
    EXPECT_EQ(messages().message(), QStringLiteral("Compass calibration is on the phone"));
}

}  // namespace
}  // namespace korvalt
