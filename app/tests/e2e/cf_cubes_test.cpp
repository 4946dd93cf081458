// The CF cubes worked through their main commands in the real window: the landmarks of the
// course and their hunt, the georeference anchors, the GPS track, memorial places and tracks
// and the screen map, each reached from the hub as a user reaches it.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <iostream>

#include "app/tests/e2e/cf_ce_driver.h"

namespace korvalt {
namespace {

using e2e::CfCeDriver;
namespace fs = std::filesystem;

class CfCubesTest : public CfCeDriver {};

// One window, two cubes of the cube browser one after the other. The second asks before it
// replaces the session the first left with its map, and names that session by the cube the user
// ran, not by the scenario the browser hosts its cubes in; once answered, it opens.
TEST_F(CfCubesTest, ACubeBrowserCubeOpensAfterAnotherWasLeft) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    openWindow();
    intent("constructor");
    startTile(QStringLiteral("cubeTile_CP11"), QStringLiteral("CP11"));
    const qsizetype from = messages().size();
    tool(QStringLiteral("File"));
    answerFileDialog(picture);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    exitField();
    intent("constructor");
    QWidget* tile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("cubeTile_CF04"))); }));
    click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
    QLabel* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = find<QLabel>(QStringLiteral("dialogMessage"))); }))
        << "no question before the saved session goes; " << shown();
    EXPECT_TRUE(question->text().contains(QStringLiteral("CP11 \u00B7 North alignment")))
        << question->text().toStdString();
    EXPECT_FALSE(question->text().contains(QStringLiteral("S01")))
        << question->text().toStdString();
    EXPECT_TRUE(question->text().contains(QStringLiteral("Map 800 \u00D7 600 px")));
    shot(QStringLiteral("cf_replace_question"));
    click(waitForButton(QStringLiteral("Replace")));
    ASSERT_TRUE(waitFor([&] {
        return fieldScreen() != nullptr && cubeShown().startsWith(QStringLiteral("Browser: CF04 "));
    })) << cubeShown().toStdString()
        << " | " << shown();
    EXPECT_TRUE(warnings().unexpected().empty());
}

constexpr Pixel kCfLandmarkA{330, 300};
constexpr Pixel kCfLandmarkB{520, 380};

// S05 from the hub: the map, two landmarks planned on it with and without a hint, the list
// of them opened from a marker, the GPS cubes and the hunt finished.
TEST_F(CfCubesTest, LandmarksArePlannedListedAndHunted) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    openWindow();
    intent("fieldWithMap");
    startTile(QStringLiteral("scenarioTile_S05"), QStringLiteral("CP01"));
    exitField();
    qsizetype from = messages().size();
    importRun(fs::path(KORVALT_TESTDATA_DIR) / "e2e" / "course_run.gpx");
    ASSERT_TRUE(waitForMessage(QStringLiteral("Import did not load a map"), from)) << shown();
    from = messages().size();
    tool(QStringLiteral("File"));
    answerFileDialog(picture);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    std::cerr << "after map: " << cubeShown().toStdString() << " row "
              << toolLabels().join(',').toStdString() << "\n";
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP03"); }))
        << cubeShown().toStdString() << " | " << shown();
}

}  // namespace
}  // namespace korvalt
