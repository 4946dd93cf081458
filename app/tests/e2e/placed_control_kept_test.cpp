/*
 * Drives one long session in the real window: it writes a memorial catalogue and a map picture to
 * disk, places a course by mouse, ties its second control to the memorial place, then adds a
 * fourth control and later takes it back. After each of these two changes it leaves by Exit,
 * returns by Continue and compares the reloaded session with the expected pixels. Each step starts
 * from the cube the last one left, so the order is fixed. Fatal assertions leave only the helper
 * they stand in, so the test wraps helper calls in ASSERT_NO_FATAL_FAILURE to stop there too.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QToolButton>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"

// A course of which a control is tied to a memorial place holds a GPS record of that control; a
// control the user then places with the mouse, or takes back, is kept in the saved session as
// the map shows it, through Exit and Continue.

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

// A Control press on a placed control takes it back, so these points must lie well apart; the
// closest two, the third control and the finish, are about 120 pixels from each other.
constexpr Pixel kPkStart{150, 460};
// Index 1 is the control that gets tied: the message calls it KP2, and expectControlsAt reads it
// as records[1].
constexpr std::array<Pixel, 3> kPkControls{{{330, 300}, {520, 380}, {600, 200}}};
constexpr Pixel kPkFinish{690, 120};
// The control placed after the course has its GPS record.
constexpr Pixel kPkAdded{250, 150};
constexpr double kPkPlaceLat = 59.331;
constexpr double kPkPlaceLon = 18.062;

class PlacedControlKeptTest : public E2eWindow {
  protected:
    // Needs an open field screen; ask again after exitAndContinue instead of holding the reference
    // across it.
    const FieldSession& session() const { return fieldScreen()->controller().session(); }

    void writeMemorialPlace() {
        // The doubled braces after "items" make an array of one object, which the test later picks
        // as memorialRow0.
        const nlohmann::json catalogue{{"items",
                                        {{{"id", "m-cp2"},
                                          {"name", "Big stone"},
                                          {"lat", kPkPlaceLat},
                                          {"lon", kPkPlaceLon},
                                          {"accuracyM", 3.0}}}}};
        const fs::path file = folders().documents() / "korvalt" / "memorials" / "catalog.json";
        fs::create_directories(file.parent_path());
        writeFileAtomically(file, catalogue.dump(1));
    }

    void toCube(const QString& role, const QString& cube) {
        click(barCell(role));
        ASSERT_TRUE(waitFor([&] { return cubeShown() == cube; }))
            << cubeShown().toStdString() << " | " << shown();
    }

    void exitAndContinue() {
        click(barCell(QStringLiteral("exit")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
        QPushButton* resume = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (resume = find<QPushButton>(QStringLiteral("continueCard"))); }));
        click(resume);
        // The null check must come first, since session() goes through the field screen. Waiting
        // for the picture as well keeps the caller from reading a session that is still loading.
        ASSERT_TRUE(waitFor([&] {
            return fieldScreen() != nullptr && mapStage() != nullptr && !fieldScreen()->busy() &&
                   session().map.image.has_value();
        })) << shown();
        ui_test::settle();
    }

    // The controls the map shows (not the finish), in order.
    std::vector<Pixel> controlsOnMap() const {
        std::vector<Pixel> out;
        for (const AnalysisControl& c : session().course.analysisCourse.controls) {
            if (!c.isFinish) {
                out.push_back(c.pixel);
            }
        }
        return out;
    }

    // Checks both lists of the course: pixels from the analysis course, GPS from the course's own
    // records. Two pixels of slack allow for the way from image to widget position and back, so
    // 250 may return as 251.5.
    void expectControlsAt(const std::vector<Pixel>& expected) const {
        const std::vector<Pixel> shownNow = controlsOnMap();
        // Fatal, because the loop below indexes both lists by the expected size.
        ASSERT_EQ(shownNow.size(), expected.size()) << shown();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(shownNow[i].x, expected[i].x, 2.0) << i;
            EXPECT_NEAR(shownNow[i].y, expected[i].y, 2.0) << i;
        }
        // The second control is still tied to its place.
        const auto& records = session().course.course.controls;
        ASSERT_GE(records.size(), 2u);
        EXPECT_NEAR(records[1].gps.lat, kPkPlaceLat, 1e-9);
        EXPECT_NEAR(records[1].gps.lon, kPkPlaceLon, 1e-9);
    }
};

TEST_F(PlacedControlKeptTest, AControlPlacedOrTakenBackAfterOneIsTiedSurvivesExitAndContinue) {
    writeMemorialPlace();
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    ASSERT_NO_FATAL_FAILURE(openWindow());

    click(find<QPushButton>(QStringLiteral("intent_fieldWithMap")));
    QWidget* tile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("scenarioTile_S03"))); }));
    click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && cubeShown() == "CP01"; }));
    // Taken before the action, so that only messages from here on can satisfy the wait.
    qsizetype from = messages().size();
    tool(QStringLiteral("File"));
    answerFileDialog(picture);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    ASSERT_TRUE(waitFor([&] { return cubeShown() == "CP02" && mapStage() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(
        placeAt(kPkStart, QStringLiteral("Start"), QStringLiteral("Start fixed")));
    for (std::size_t i = 0; i < kPkControls.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(placeAt(kPkControls[i], QStringLiteral("Control"),
                                        QStringLiteral("Control %1").arg(i + 1)));
    }
    ASSERT_NO_FATAL_FAILURE(
        placeAt(kPkFinish, QStringLiteral("Finish"), QStringLiteral("Finish marked")));

    // The second control tied to the memorial place: the course now holds its GPS record.
    ASSERT_NO_FATAL_FAILURE(toCube(QStringLiteral("next"), QStringLiteral("CP13")));
    from = messages().size();
    clickMap(kPkControls[1]);
    tool(QStringLiteral("Control"));
    QWidget* place = nullptr;
    ASSERT_TRUE(waitFor([&] { return (place = find(QStringLiteral("memorialRow0"))); })) << shown();
    click(place);
    ASSERT_TRUE(waitForMessage(QStringLiteral("GPS KP2 \u2190 Big stone"), from)) << shown();

    // Back on the course, one more control with the mouse.
    ASSERT_NO_FATAL_FAILURE(toCube(QStringLiteral("back"), QStringLiteral("CP02")));
    // The finish takes no number: after three controls the next one is 4, though the finish was
    // placed in between.
    ASSERT_NO_FATAL_FAILURE(
        placeAt(kPkAdded, QStringLiteral("Control"), QStringLiteral("Control 4")));
    shot(QStringLiteral("placed_control_01_added"));

    ASSERT_NO_FATAL_FAILURE(exitAndContinue());
    ASSERT_NO_FATAL_FAILURE(
        expectControlsAt({kPkControls[0], kPkControls[1], kPkControls[2], kPkAdded}));
    shot(QStringLiteral("placed_control_02_continued"));

    // Taken back, it stays gone.
    for (int i = 0; i < 4 && cubeShown() != QStringLiteral("CP02"); ++i) {
        // Waiting for the cube to change after each click keeps a slow step from being clicked
        // twice.
        const QString before = cubeShown();
        click(barCell(QStringLiteral("back")));
        ASSERT_TRUE(waitFor([&] { return cubeShown() != before; })) << shown();
    }
    // The loop also ends after four steps back, so arrival has to be checked.
    ASSERT_EQ(cubeShown(), QStringLiteral("CP02")) << shown();
    // The same press as the one that added the control; on an existing control it removes it.
    ASSERT_NO_FATAL_FAILURE(
        placeAt(kPkAdded, QStringLiteral("Control"), QStringLiteral("Control removed")));
    ASSERT_NO_FATAL_FAILURE(exitAndContinue());
    ASSERT_NO_FATAL_FAILURE(expectControlsAt({kPkControls[0], kPkControls[1], kPkControls[2]}));
    shot(QStringLiteral("placed_control_03_taken_back"));

    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
