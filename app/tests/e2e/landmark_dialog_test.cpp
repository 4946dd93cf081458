// A planned landmark in the real window: Landmark on it again opens its dialog, whose Cancel
// keeps it and whose Remove takes it off the map.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/cp_cube_window.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

class LandmarkDialogTest : public e2e::CpCubeWindow {};

TEST_F(LandmarkDialogTest, CancelKeepsThePlannedLandmarkAndRemoveTakesItOff) {
    openWindow();
    startBrowserCube(QStringLiteral("CP03"));
    loadMapByFile();
    const Pixel spot{420, 330};
    const QRect around(stagePoint(spot) - QPoint(14, 14), QSize(29, 29));
    const QImage bare = stageImage();

    // Planned with a hint.
    qsizetype from = messages().size();
    pressMap(spot);
    tapTool(QStringLiteral("Landmark"));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("landmarkHintPrompt")) != nullptr; }))
        << shown();
    QWidget* hint = nullptr;
    ASSERT_TRUE(waitFor([&] { return (hint = find(QStringLiteral("landmarkHintField"))); }));
    click(hint);
    QTest::keyClicks(hint, QStringLiteral("big stone"));
    clickNamed(QStringLiteral("okButton"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Landmark L#1 planned"), from)) << shown();
    ASSERT_EQ(session().georef.landmarks.size(), 1u);
    const QImage planned = stageImage();
    EXPECT_GT(e2e::cpChangedPixels(bare, planned, around), 40) << "no landmark drawn";

    struct Answer {
        const char* button;
        std::size_t left;
        const char* message;
    };
    const Answer answers[] = {{"cancelButton", 1, nullptr},
                              {"removeButton", 0, "Landmark removed"}};
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.button);
        from = messages().size();
        pressMap(spot);
        tapTool(QStringLiteral("Landmark"));
        QWidget* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = find(QStringLiteral("landmarkDialog"))); }))
            << shown();
        EXPECT_EQ(ui_test::findByName<QLabel>(dialog, QStringLiteral("dialogTitle"))->text(),
                  QStringLiteral("Landmark L#1"));
        EXPECT_EQ(ui_test::findByName<QLabel>(dialog, QStringLiteral("dialogMessage"))->text(),
                  QStringLiteral("Hint: big stone"));
        if (answer.message != nullptr) {
            shot(QStringLiteral("landmark_dialog"));
        }
        click(ui_test::findByName<QPushButton>(dialog, QString::fromLatin1(answer.button)));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("landmarkDialog")) == nullptr; }));
        if (answer.message != nullptr) {
            ASSERT_TRUE(waitForMessage(QString::fromLatin1(answer.message), from)) << shown();
        }
        EXPECT_EQ(session().georef.landmarks.size(), answer.left);
        // What the map shows: once removed, the landmark is gone from around its spot.
        if (answer.left == 0) {
            EXPECT_GT(e2e::cpChangedPixels(planned, stageImage(), around), 40);
        }
    }
    shot(QStringLiteral("landmark_removed"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
