/*
 * Plans and removes landmarks through the field screen's controller and the overlays it opens,
 * then checks both the message shown and the landmarks kept in the session. openPlan has to come
 * first, as it supplies the map and the tip that onLandmark works at. The command is run with
 * frames() after it, so that the prompt or dialog exists before a test looks for its widgets by
 * name.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/main/main_window.h"
#include "app/screens/field/field_screen.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/tests/screens/shipped_field_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/message_bar.h"
#include "app/views/overlay_host.h"
#include "base/atomic_file_writer.h"

namespace korvalt {
namespace {

// The Landmark command in the real window: the hint prompt and the landmark dialog as overlays,
// the messages in the snack bar.
class LandmarkDialogsTest : public ::testing::Test, protected screen_test::ShippedFieldWindow {
  protected:
    LandmarkDialogsTest() : ShippedFieldWindow(QSize(1000, 700)) {}

    // A map-plan session on a drawn map, the tip at (200, 150).
    FieldController& openPlan(HelpLang lang = HelpLang::en) {
        // The screen is handed to the window, and the returned controller belongs to the screen,
        // so the reference is good only while the screen exists.
        auto* screen = new FieldScreen(*services_,
                                       {.scenarioId = "S01", .initialWorkMode = WorkMode::mapPlan});
        window_->pushScreen(screen);
        frames();
        FieldController& c = screen->controller();
        QImage image(480, 320, QImage::Format_RGB32);
        image.fill(QColor(0xF4, 0xEE, 0xD8));
        QPainter p(&image);
        p.setPen(QPen(QColor(0x8B, 0x5A, 0x2B), 3));
        for (int i = 0; i < 6; ++i) {
            // The largest ring has radii of 130 and 78 around (240, 160), so the rings stay inside
            // the 480 by 320 image, as does the tip.
            p.drawEllipse(QPointF(240, 160), 30.0 + 20 * i, 18.0 + 12 * i);
        }
        // Painting has to end before the image is saved, while the painter still holds it.
        p.end();
        const auto file = fake_.folders.root() / "picked" / "map.png";
        std::filesystem::create_directories(file.parent_path());
        image.save(QString::fromStdString(file.string()));
        c.setBackgroundFile(file);
        c.applyWorkModeLocally(WorkMode::mapPlan);
        // Language and tip are written straight into the session and not set by commands, so the
        // frames that follow let the screen catch up. The language is set for this session and not
        // in the preferences.
        c.session().scenario.lang = lang;
        c.session().map.tip = Pixel{200, 150};
        frames();
        return c;
    }

    QString message() { return window_->screens().messages().message(); }
};

// The tip does not move between the two calls of onLandmark, so the first finds no landmark there
// and asks for a hint, while the second finds the planned one and opens its dialog.
TEST_F(LandmarkDialogsTest, PlanWithAHintThenOpenAndRemoveIt) {
    FieldController& c = openPlan();
    c.onLandmark();
    frames();
    auto* field = ui_test::findByName<QPlainTextEdit>(window_.get(), "landmarkHintField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), "Optional");
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "big stone");
    frames();
    ui_test::screenshot(window_.get(), "landmark_hint_prompt");
    auto* ok = ui_test::findByName<QPushButton>(window_.get(), "okButton");
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    frames();
    EXPECT_EQ(message(), "Landmark L#1 planned");
    ASSERT_EQ(c.session().georef.landmarks.size(), 1u);
    EXPECT_EQ(c.session().georef.landmarks[0].hintText, "big stone");

    c.onLandmark();
    frames();
    auto* dialog = ui_test::findByName<QWidget>(window_.get(), "landmarkDialog");
    ASSERT_NE(dialog, nullptr);
    // Searched within the dialog, so a label of the same name elsewhere in the window cannot be
    // taken for it.
    auto* text = ui_test::findByName<QLabel>(dialog, "dialogMessage");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Hint: big stone");
    ui_test::screenshot(window_.get(), "landmark_dialog");
    QTest::mouseClick(ui_test::findByName<QPushButton>(dialog, "removeButton"), Qt::LeftButton);
    frames();
    EXPECT_EQ(message(), "Landmark removed");
    // One click removes the landmark, with no further question.
    EXPECT_TRUE(c.session().georef.landmarks.empty());
}

// Skipping declines the hint and not the landmark, which is planned all the same. The texts follow
// the language of the session that openPlan set.
TEST_F(LandmarkDialogsTest, RussianPromptAndSkipStillPlans) {
    FieldController& c = openPlan(HelpLang::ru);
    c.onLandmark();
    frames();
    auto* prompt = ui_test::findByName<QWidget>(window_.get(), "landmarkHintPrompt");
    ASSERT_NE(prompt, nullptr);
    auto* title = ui_test::findByName<QLabel>(prompt, "dialogTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Подсказка ориентира"));
    auto* field = ui_test::findByName<QPlainTextEdit>(prompt, "landmarkHintField");
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Необязательно"));
    ui_test::screenshot(window_.get(), "landmark_hint_prompt_ru");
    QTest::mouseClick(ui_test::findByName<QPushButton>(prompt, "skipButton"), Qt::LeftButton);
    frames();
    EXPECT_EQ(message(), QStringLiteral("Ориентир L#1 запланирован"));
    ASSERT_EQ(c.session().georef.landmarks.size(), 1u);
    // A skipped hint is stored as absent and not as an empty text, so the two can be told apart
    // later.
    EXPECT_FALSE(c.session().georef.landmarks[0].hintText);
}

}  // namespace
}  // namespace korvalt
