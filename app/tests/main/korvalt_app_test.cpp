#include "app/main/korvalt_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QPixmap>

#include "app/main/main_window.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/services/fake_app_services.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

// A home that notes whether the window had painted when it started.
class ProbeHome : public Screen {
  public:
    bool painted = false;
    int starts = 0;
    bool paintedBeforeStart = false;

  protected:
    void paintEvent(QPaintEvent*) override { painted = true; }
    void started() override {
        ++starts;
        paintedBeforeStart = painted;
    }
};

TEST(KorvaltAppTest, OpensOneWindowTitledKorvaltWithItsLocaleAndSeedColour) {
    QApplication& app = *qApp;
    KorvaltApp::applyTo(app);
    FakeAppServices run;
    auto window = KorvaltApp::createMainWindow(run.services());
    window->show();
    ui_test::settle();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Korvalt"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(app.palette().color(QPalette::Highlight).rgba(), KorvaltApp::kSeedColor);
    EXPECT_EQ(window->screenCount(), 1);
    // The hub is the home screen.
    EXPECT_EQ(window->currentScreen()->objectName(), QStringLiteral("hubScreen"));
    EXPECT_GE(window->width(), 640);
    EXPECT_GE(window->height(), 480);

    const QPixmap shot = window->grab();
    ASSERT_FALSE(shot.isNull());
    // Until its start has run, the hub shows its pale blue ground and the waiting indicator.
    EXPECT_EQ(shot.toImage().pixel(8, shot.height() - 8), ScenarioHubScreen::kBackground);
    EXPECT_TRUE(std::filesystem::exists(ui_test::screenshot(window.get(), "main_window")));
}

TEST(KorvaltAppTest, TheHomeScreenStartsOnlyAfterTheFirstPaint) {
    FakeAppServices run;
    auto* home = new ProbeHome;
    MainWindow window(run.services(), home);
    run.timers.runFrame();
    EXPECT_EQ(home->starts, 0);  // not shown yet: nothing has started

    window.show();
    ui_test::settle();
    run.timers.runFrame();
    EXPECT_EQ(home->starts, 1);
    EXPECT_TRUE(home->paintedBeforeStart);

    window.update();
    ui_test::settle();
    run.timers.runFrame();
    EXPECT_EQ(home->starts, 1);  // once per screen, not once per frame
}

}  // namespace
}  // namespace korvalt
