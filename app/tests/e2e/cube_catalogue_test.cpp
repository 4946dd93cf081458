/*
 * Walks the hub's cube browser with one window open throughout. The cube codes are first read from
 * the tiles' object names and sorted; then each code gets a round of its own that reopens the
 * browser, looks its tile up anew, starts it, checks the screen and the messages, and leaves by
 * Exit. Each round needs the hub the one before brought back, so a failed ASSERT ends the walk,
 * while a failed EXPECT lets it go on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;

class CubeCatalogueTest : public E2eWindow {};

// Every cube the hub's cube browser offers opens its field screen from its tile: the top bar
// names the cube, no failure is reported, and Exit brings the hub back.
TEST_F(CubeCatalogueTest, EveryCubeOfTheBrowserOpensItsScreen) {
    openWindow();
    const auto showBrowser = [&] {
        click(find<QPushButton>(QStringLiteral("intent_constructor")));
    };
    showBrowser();
    QStringList cubes;
    static const QRegularExpression tileName(QStringLiteral("^cubeTile_(.+)$"));
    ASSERT_TRUE(waitFor([&] {
        // The condition runs on each poll, so the list starts empty each time; otherwise a later
        // poll would add the same cubes twice.
        cubes.clear();
        for (QWidget* tile : window().findChildren<QWidget*>(tileName)) {
            cubes << tileName.match(tile->objectName()).captured(1);
        }
        return !cubes.isEmpty();
    }));
    cubes.sort();
    for (const QString& cube : cubes) {
        SCOPED_TRACE(cube.toStdString());
        showBrowser();
        QWidget* tile = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("cubeTile_") + cube)); }));
        // Counted before the click, so the check below covers what this start reports and not the
        // messages of earlier cubes.
        const qsizetype from = messages().size();
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
        EXPECT_TRUE(waitFor([&] {
            // The space after the code keeps a code from matching a longer one that begins with
            // it.
            return fieldScreen() != nullptr &&
                   cubeShown().startsWith(QStringLiteral("Browser: ") + cube + " ");
        })) << cubeShown().toStdString();
        ui_test::settle();
        for (qsizetype i = from; i < messages().size(); ++i) {
            EXPECT_FALSE(messages()[i].contains(QStringLiteral("fail"), Qt::CaseInsensitive) ||
                         messages()[i].contains(QStringLiteral("error"), Qt::CaseInsensitive))
                << messages()[i].toStdString();
        }
        shot(QStringLiteral("cube_") + cube);
        // A cube may open a sheet of its own first; it goes before Exit is reached.
        for (int i = 0; i < 3 && window().screens().overlays().top() != nullptr; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window(),
                            Qt::Key_Escape);
            ui_test::settle();
        }
        QWidget* exit = find(QStringLiteral("exitCell"));
        ASSERT_NE(exit, nullptr);
        click(exit);
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << cube.toStdString();
    }
    EXPECT_TRUE(warnings().unexpected().empty());
}

}  // namespace
}  // namespace korvalt
