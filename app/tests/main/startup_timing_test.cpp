#include "app/views/startup_timing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPixmap>
#include <QRegularExpression>
#include <QStringList>

#include <filesystem>
#include <memory>

#include "app/main/korvalt_app.h"
#include "app/main/main_window.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/services/fake_app_services.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"

namespace korvalt {
namespace {

// Every message of the "korvalt.startup" category while it lives.
class StartupLineRecorder {
  public:
    StartupLineRecorder() {
        lines().clear();
        previous_ = qInstallMessageHandler(&StartupLineRecorder::handle);
    }
    ~StartupLineRecorder() { qInstallMessageHandler(previous_); }

    static QStringList& lines() {
        static QStringList recorded;
        return recorded;
    }

  private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (context.category != nullptr && QLatin1String(context.category) == "korvalt.startup") {
            lines().append(message);
        }
    }
    QtMessageHandler previous_ = nullptr;
};

// The shipped catalogue and texts, so that the hub comes up as the program shows it.
void putShippedCatalogue(MemoryAssetSource& assets) {
    for (const char* name : {"cubes.json", "scenarios.json", "strings_en.json", "strings_ru.json",
                             "scenario_qualities_audience.json"}) {
        const std::string path = std::string("assets/scenarios/") + name;
        assets.put(path, *readFileBytes(std::filesystem::path(KORVALT_SOURCE_DIR) / path));
    }
}

long long countPixels(const QImage& image, QRgb colour) {
    long long n = 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            n += argb.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

class StartupTimingTest : public ::testing::Test {
  protected:
    ~StartupTimingTest() override { QLoggingCategory::setFilterRules(QString()); }

    // Starts the timing as `main` does and opens the window; `withCatalogue` false leaves the
    // assets empty, so the hub's start fails.
    void openWindow(bool withCatalogue = true) {
        if (withCatalogue) {
            putShippedCatalogue(run_.assets);
        }
        StartupTiming::process().start();
        window_ = KorvaltApp::createMainWindow(run_.services());
        window_->resize(1280, 800);
        window_->show();
        StartupTiming::process().windowBuilt();
    }
    // Lets the window paint, the hub start after its first frame and the middle section build.
    void frames(int n = 4) {
        for (int i = 0; i < n; ++i) {
            ui_test::settle();
            run_.timers.runFrame();
        }
        ui_test::settle();
    }

    FakeAppServices run_;
    StartupLineRecorder recorder_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(StartupTimingTest, WritesOneLineAtTheFirstHubPaintWhenTheCategoryIsOn) {
    QLoggingCategory::setFilterRules(QStringLiteral("korvalt.startup.info=true"));
    openWindow();
    frames();
    ASSERT_EQ(StartupLineRecorder::lines().size(), 1)
        << StartupLineRecorder::lines().join('\n').toStdString();

    // The three marks, in the order they happen.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^first hub paint: window_ms=([0-9.]+) catalogue_ms=([0-9.]+) paint_ms=([0-9.]+) )"));
    const QRegularExpressionMatch m = pattern.match(StartupLineRecorder::lines().front());
    ASSERT_TRUE(m.hasMatch()) << StartupLineRecorder::lines().front().toStdString();
    const double window = m.captured(1).toDouble();
    const double catalogue = m.captured(2).toDouble();
    const double paint = m.captured(3).toDouble();
    // The catalogue is read before the window shows, so its first frame is the hub.
    EXPECT_LE(catalogue, window);
    EXPECT_LE(window, paint);

    // The line came with the hub's content on screen, not with its waiting indicator.
    const QImage shot = window_->grab().toImage();
    EXPECT_GE(countPixels(shot, 0xFF1565C0), 1000);

    // Later frames and resizes do not write it again.
    window_->resize(900, 700);
    window_->update();
    frames();
    window_->resize(1280, 800);
    frames();
    EXPECT_EQ(StartupLineRecorder::lines().size(), 1);
}

TEST_F(StartupTimingTest, StaysSilentWhenTheCategoryIsOff) {
    openWindow();
    frames();
    EXPECT_TRUE(StartupTiming::process().reported());  // the paint came; only the line is off
    EXPECT_TRUE(StartupLineRecorder::lines().isEmpty());
}

TEST_F(StartupTimingTest, AFailedStartWritesNoLine) {
    QLoggingCategory::setFilterRules(QStringLiteral("korvalt.startup.info=true"));
    openWindow(/*withCatalogue=*/false);
    frames();
    EXPECT_FALSE(StartupTiming::process().reported());
    EXPECT_TRUE(StartupLineRecorder::lines().isEmpty());
}

TEST_F(StartupTimingTest, ASecondWindowOfTheSameStartWritesNoSecondLine) {
    QLoggingCategory::setFilterRules(QStringLiteral("korvalt.startup.info=true"));
    putShippedCatalogue(run_.assets);
    StartupTiming::process().start();
    window_ = KorvaltApp::createMainWindow(run_.services());
    window_->show();
    frames();
    ASSERT_EQ(StartupLineRecorder::lines().size(), 1);

    // A second window of the same start (as tests build them) is not a second start.
    auto again = KorvaltApp::createMainWindow(run_.services());
    again->show();
    frames();
    EXPECT_EQ(StartupLineRecorder::lines().size(), 1);
}

// The smoke test tells the loaded hub from its waiting and failed states by two colours: the pale
// blue ground shows in all three, the selected buttons' blue only with the catalogue loaded. The
// program's window shows the loaded hub in its very first frame; a hub screen pushed without the
// program's early start waits for its first frame to pass.
TEST_F(StartupTimingTest, OnlyTheLoadedHubShowsTheSelectedButtonsBlue) {
    struct Case {
        const char* name;
        bool withCatalogue;
        bool programWindow;
        bool runFrames;
        bool accent;
    };
    for (const Case& c :
         {Case{"waiting", true, false, false, false}, Case{"failed", false, true, true, false},
          Case{"first_frame", true, true, false, true}, Case{"loaded", true, true, true, true}}) {
        SCOPED_TRACE(c.name);
        FakeAppServices run;
        if (c.withCatalogue) {
            putShippedCatalogue(run.assets);
        }
        std::unique_ptr<MainWindow> window =
            c.programWindow ? KorvaltApp::createMainWindow(run.services())
                            : std::make_unique<MainWindow>(run.services(),
                                                           new ScenarioHubScreen(run.services()));
        window->resize(1280, 800);
        window->show();
        ui_test::settle();
        if (c.runFrames) {
            for (int i = 0; i < 4; ++i) {
                run.timers.runFrame();
                ui_test::settle();
            }
        }
        const QImage shot = window->grab().toImage();
        ui_test::screenshot(window.get(), QStringLiteral("startup_hub_%1").arg(c.name));
        EXPECT_GE(countPixels(shot, ScenarioHubScreen::kBackground), 1000);
        EXPECT_EQ(countPixels(shot, 0xFF1565C0) >= 1000, c.accent);
    }
}

}  // namespace
}  // namespace korvalt
