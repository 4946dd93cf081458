// The CF cubes worked through their main commands in the real window: the landmarks of the
// course and their hunt, the georeference anchors, the GPS track, memorial places and tracks
// and the screen map, each reached from the hub as a user reaches it.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/services/memorial_store.h"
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
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP03"); }))
        << cubeShown().toStdString() << " | " << shown();

    // A landmark with a hint, one without, one too near the first.
    const auto plan = [&](const Pixel& at, const QString& hint, const QString& said) {
        const qsizetype before = messages().size();
        clickMap(at);
        tool(QStringLiteral("Landmark"));
        QPlainTextEdit* field = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (field = find<QPlainTextEdit>(QStringLiteral("landmarkHintField")));
        })) << shown();
        if (hint.isEmpty()) {
            click(find(QStringLiteral("skipButton")));
        } else {
            QTest::keyClicks(field, hint);
            click(find(QStringLiteral("okButton")));
        }
        ASSERT_TRUE(waitForMessage(said, before)) << shown();
    };
    plan(kCfLandmarkA, QStringLiteral("Big stone"), QStringLiteral("Landmark L#1 planned"));
    plan(kCfLandmarkB, QString(), QStringLiteral("Landmark L#2 planned"));
    // Outside the first marker, yet nearer than two of its radii.
    const double radius = fieldScreen()->controller().markerRadiusImagePx();
    clickMap({kCfLandmarkA.x + 1.5 * radius, kCfLandmarkA.y});
    toolSays(QStringLiteral("Landmark"),
             QStringLiteral("Landmark: too close to Landmark #1 (\u22652R)"));
    // Both planned landmarks show on the map in the amber of the user's own plan, the first
    // under the tip that was refused.
    {
        const QImage stage = grabMapStage();
        for (const Pixel& at : {kCfLandmarkA, kCfLandmarkB}) {
            const QPoint p = mapStagePoint(at);
            int amber = 0;
            for (int dy = -20; dy <= 20; ++dy) {
                for (int dx = -20; dx <= 20; ++dx) {
                    const QColor c = stage.pixelColor(p + QPoint(dx, dy));
                    // Amber at the opacity of a landmark without a trust level, over cream.
                    amber += c.red() > 230 && c.green() > 170 && c.green() < 225 && c.blue() < 140;
                }
            }
            EXPECT_GT(amber, 8) << "no landmark drawn at " << at.x << ", " << at.y;
        }
    }
    shot(QStringLiteral("cf_CP03_landmarks"));

    // The list of a landmark opens from its marker and names its hint.
    const auto dialogOf = [&](const Pixel& at) {
        clickMap(at);
        tool(QStringLiteral("Landmark"));
        EXPECT_TRUE(waitFor([&] { return find(QStringLiteral("landmarkDialog")) != nullptr; }))
            << shown();
        return labelsOf(QStringLiteral("landmarkDialog"));
    };
    QStringList texts = dialogOf(kCfLandmarkA);
    EXPECT_TRUE(texts.contains(QStringLiteral("Landmark L#1"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Hint: Big stone"))) << texts.join('|').toStdString();
    shot(QStringLiteral("cf_CP03_landmark_dialog"));
    click(find(QStringLiteral("cancelButton")));
    texts = dialogOf(kCfLandmarkB);
    EXPECT_TRUE(texts.contains(QStringLiteral("No hint"))) << texts.join('|').toStdString();
    click(find(QStringLiteral("cancelButton")));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("landmarkDialog")) == nullptr; }));
    ASSERT_EQ(session().georef.landmarks.size(), 2u);

    // The GPS track cube shows the run; the anchors cube refuses a stamp while landmarks wait
    // for the hunt, and the desktop has no live fix for Start.
    next(QStringLiteral("CF01"));
    ASSERT_NE(mapStage(), nullptr);
    shot(QStringLiteral("cf_CF01_main"));
    next(QStringLiteral("CF04"));
    toolSays(QStringLiteral("Landmark"), QStringLiteral("Landmark: Record in GPS mode first"));
    shot(QStringLiteral("cf_CF04_main"));
    toolSays(QStringLiteral("Start"), QStringLiteral("No fresh GPS (86400s)"));
    // Without a live fix the desktop places no anchor here: the chain waits at CF04.
    QWidget* nextCell = barCell(QStringLiteral("next"));
    EXPECT_TRUE(nextCell == nullptr || !nextCell->isEnabled());
    exitField();

    // The hunt itself, opened alone from the cube browser.
    intent("constructor");
    QWidget* tile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("cubeTile_CF05"))); }));
    click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
    click(waitForButton(QStringLiteral("Replace")));
    ASSERT_TRUE(waitFor([&] { return cubeShown().startsWith(QStringLiteral("Browser: CF05 ")); }))
        << cubeShown().toStdString() << " | " << shown();
    shot(QStringLiteral("cf_CF05_main"));
    toolSays(QStringLiteral("Finish search"), QStringLiteral("Landmark search finished"));
    EXPECT_TRUE(warnings().unexpected().empty());
}

// S08 from the hub: memorial places (CF41) with their photo, radius and pack, the draft dropped
// by Next, the GPS track, a memorial track (CF42) built from two places and saved; then the
// screen map (CF43) from the cube browser.
TEST_F(CfCubesTest, MemorialPlacesAndTracksFromTheHub) {
    writeMemorialCatalogue({{"Old oak", {330, 300}}, {"Spring", {520, 380}}});
    const fs::path photo = root() / "pictures" / "oak.jpg";
    drawMapJpeg(photo);
    openWindow();
    intent("fieldWithMap");
    startTile(QStringLiteral("scenarioTile_S08"), QStringLiteral("CF41"));
    exitField();
    qsizetype from = messages().size();
    importRun(fs::path(KORVALT_TESTDATA_DIR) / "e2e" / "course_run.gpx");
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && cubeShown() == "CF41"; }))
        << cubeShown().toStdString() << " | " << shown();

    toolSays(QStringLiteral("Read GPS"), QStringLiteral("GPS lost \u2014 live fix required"));
    toolSays(QStringLiteral("Others"), QStringLiteral("Need GPS"));
    from = messages().size();
    tool(QStringLiteral("Radius"));
    QLineEdit* number = nullptr;
    ASSERT_TRUE(waitFor([&] { return (number = find<QLineEdit>(QStringLiteral("numberField"))); }));
    EXPECT_EQ(number->text(), QStringLiteral("3000"));
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("750"));
    click(find(QStringLiteral("okButton")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Radius 750 m"), from)) << shown();
    from = messages().size();
    tool(QStringLiteral("Photo"));
    answerFileDialog(photo);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Photo attached"), from)) << shown();
    ASSERT_TRUE(session().memorials.draft && session().memorials.draft->photoBytes);
    from = messages().size();
    tool(QStringLiteral("Save server"));
    QWidget* row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = find(QStringLiteral("memorialRow0"))); })) << shown();
    click(row);
    ASSERT_TRUE(waitForMessage(QStringLiteral("401: Not logged in"), from)) << shown();
    from = messages().size();
    tool(QStringLiteral("Export"));
    ASSERT_TRUE(waitFor([&] {
        return !messages().mid(from).filter(QStringLiteral("Exported: ")).isEmpty();
    })) << shown();
    const QString exported = messages().mid(from).filter(QStringLiteral("Exported: ")).front();
    EXPECT_TRUE(fs::exists(exported.mid(10).toStdString())) << exported.toStdString();
    shot(QStringLiteral("cf_CF41_main"));

    // Next leaves the place being made behind.
    next(QStringLiteral("CF01"));
    EXPECT_TRUE(!session().memorials.draft || !session().memorials.draft->photoBytes);
    shot(QStringLiteral("cf_CF01_no_map"));
    next(QStringLiteral("CF42"));
    for (int i = 0; i < 2; ++i) {
        tool(QStringLiteral("Memorial"));
        ASSERT_TRUE(waitFor([&] { return (row = find(QStringLiteral("memorialRow%1").arg(i))); }))
            << shown();
        click(row);
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("memorialRow0")) == nullptr; }));
    }
    // Record and Waypoint are the phone's.
    EXPECT_EQ(toolLabels(), (QStringList{QStringLiteral("Memorial"), QStringLiteral("Save"),
                                         QStringLiteral("Save server"), QStringLiteral("Export")}));
    toolSays(QStringLiteral("Save"), QStringLiteral("Saved"));
    shot(QStringLiteral("cf_CF42_main"));
    next(QStringLiteral("CP01"));
    exitField();

    // The screen map belongs to the phone: here its settings open and Start says so.
    intent("constructor");
    QWidget* tile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("cubeTile_CF43"))); }));
    click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
    // The run imported before any map is the saved session: the hub asks before it goes.
    QWidget* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = find(QStringLiteral("dialog"))) != nullptr; }))
        << shown();
    click(ui_test::findByName<QPushButton>(question, QStringLiteral("okButton")));
    ASSERT_TRUE(waitFor([&] { return cubeShown().startsWith(QStringLiteral("Browser: CF43 ")); }))
        << cubeShown().toStdString() << " | " << shown();
    toolSays(QStringLiteral("Start"), QStringLiteral("No GPS"));
    tool(QStringLiteral("Params"));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("cf43ParamsDialog")) != nullptr; }))
        << shown();
    shot(QStringLiteral("cf_CF43_main"));
    EXPECT_TRUE(warnings().unexpected().empty());
}

}  // namespace
}  // namespace korvalt
