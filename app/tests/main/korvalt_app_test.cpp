#include "app/main/korvalt_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPixmap>

#include "app/main/main_window.h"

namespace korvalt {
namespace {

QApplication& app() {
    return *qApp;
}

TEST(KorvaltAppTest, OpensOneWindowTitledKorvaltWithItsLocaleAndSeedColour) {
    QApplication& a = app();
    KorvaltApp::applyTo(a);
    auto window = KorvaltApp::createMainWindow();
    window->show();
    QApplication::processEvents();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Korvalt"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(a.palette().color(QPalette::Highlight).rgba(), KorvaltApp::kSeedColor);
    EXPECT_EQ(window->screenCount(), 1);
    EXPECT_EQ(window->currentScreen()->objectName(), QStringLiteral("home"));

    const QPixmap shot = window->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 0);
    EXPECT_TRUE(shot.save(QDir::temp().filePath(QStringLiteral("korvalt_main_window.png"))));
}

TEST(KorvaltAppTest, ScreensStackAboveTheHomePageAndNeverPopIt) {
    app();
    auto window = KorvaltApp::createMainWindow();
    auto* screen = new QWidget;
    window->pushScreen(screen);
    EXPECT_EQ(window->currentScreen(), screen);
    window->popScreen();
    window->popScreen();
    EXPECT_EQ(window->screenCount(), 1);
    EXPECT_EQ(window->currentScreen()->objectName(), QStringLiteral("home"));
}

}  // namespace
}  // namespace korvalt
