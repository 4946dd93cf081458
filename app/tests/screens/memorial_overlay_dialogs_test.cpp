/*
 * Opens overlays of the field screen by calling its controller, works them with simulated clicks
 * and keys, and checks the result in widgets, session state and recorded HTTP requests. A test
 * calls openScreen(), triggers a command and runs frames(), because a widget can be looked up by
 * name only once the queued events have built it. The server's answer is queued before the click
 * that sends the request and handed over by deliverAll(), so the test decides when the reply
 * arrives.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/main/main_window.h"
#include "app/screens/field/field_screen.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/tests/screens/shipped_field_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/message_bar.h"
#include "app/views/overlay_host.h"
#include "base/atomic_file_writer.h"

namespace korvalt {
namespace {

// The Radius dialog, the "GPS overlap" question and the GPS fit sheet in the real window.
class MemorialOverlayDialogsTest : public ::testing::Test,
                                   protected screen_test::ShippedFieldWindow {
  protected:
    MemorialOverlayDialogsTest() : ShippedFieldWindow(QSize(1000, 700)) {}

    // The returned reference belongs to the pushed screen, so it must not be used after that
    // screen is gone.
    FieldController& openScreen() {
        auto* screen = new FieldScreen(*services_,
                                       {.scenarioId = "S01", .initialWorkMode = WorkMode::mapPlan});
        window_->pushScreen(screen);
        frames();
        return screen->controller();
    }

    QString message() { return window_->screens().messages().message(); }
};

TEST_F(MemorialOverlayDialogsTest, RadiusTypedAndConfirmedIsShownInTheMessageLine) {
    FieldController& c = openScreen();
    c.onCf41Radius();
    frames();
    auto* field = ui_test::findByName<QLineEdit>(window_.get(), "numberField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "3000");
    // Without the selection the typed digits would join the default 3000 instead of replacing it.
    field->selectAll();
    QTest::keyClicks(field, "750");
    frames();
    ui_test::screenshot(window_.get(), "memorial_radius_dialog");
    QTest::mouseClick(ui_test::findByName<QPushButton>(window_.get(), "okButton"), Qt::LeftButton);
    frames();
    EXPECT_EQ(message(), "Radius 750 m");
    EXPECT_DOUBLE_EQ(c.session().memorials.radiusM, 750);
}

TEST_F(MemorialOverlayDialogsTest, AnOverlappingPlaceNameIsShownAsPlainText) {
    FieldController& c = openScreen();
    // The arguments are device id, account, refresh token and access token, all strings, so a
    // swapped pair would still compile.
    AuthSessionStore(fake_.preferences, fake_.secrets).save("dev-1", "a@b.c", "r1", "t1");
    // The catalogue has to be on disk before the save command lists it; its single item becomes
    // memorialRow0.
    const auto folder = fake_.folders.documents() / "korvalt" / "memorials";
    std::filesystem::create_directories(folder);
    writeFileAtomically(
        folder / "catalog.json",
        R"({"version": 1, "items": [{"id": "h1", "name": "<b>Hill</b>", "lat": 60, "lon": 30}]})");
    // The screen's own server client is the first transport it makes.
    FakeHttpTransport* server = fake_.screenTransports.front();
    // A 409 whose body names the overlapping place is what leads to the question instead of a
    // plain error.
    server->enqueueJson(
        409,
        R"({"detail": {"overlap": {"id": "h0", "name": "<b>Hill</b>", "lat": 60, "lon": 30}}})");
    c.onCf41SaveServer();
    frames();
    auto* row = ui_test::findByName<QWidget>(window_.get(), "memorialRow0");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    frames();
    server->deliverAll();
    frames();
    auto* dialog = ui_test::findByName<QWidget>(window_.get(), "confirmDialog");
    ASSERT_NE(dialog, nullptr);
    auto* text = ui_test::findByName<QLabel>(dialog, "dialogMessage");
    ASSERT_NE(text, nullptr);
    // text() returns the raw string in either format, so this check is the one that proves the
    // tags are not rendered: a QLabel left on automatic detection would show the name in bold.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(), QString::fromUtf8("Already have \u00AB<b>Hill</b>\u00BB. Overwrite?"));
    ui_test::screenshot(window_.get(), "memorial_gps_overlap");
    QTest::mouseClick(ui_test::findByName<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
    frames();
    // Cancel sends nothing more.
    EXPECT_EQ(std::count_if(server->requests().begin(), server->requests().end(),
                            [](const HttpRequest& r) { return r.method == "POST"; }),
              1);
}

TEST_F(MemorialOverlayDialogsTest, ResetInTheFitSheetTakesTheSelectionOffTheCommand) {
    FieldController& c = openScreen();
    c.onGpsFitAction();
    frames();
    ASSERT_NE(ui_test::findByName<QWidget>(window_.get(), "gpsFitSheet"), nullptr);
    ui_test::screenshot(window_.get(), "gps_fit_sheet");
    // Asks the controller for its actions again on each call and returns a copy, so a call after
    // the click sees the new state. It gives nullopt when no action has the label.
    const auto fitCell = [&] {
        for (const FieldAction& a : c.stageActions(FieldStage::play)) {
            if (a.label == "GPS fit") {
                return std::optional(a);
            }
        }
        return std::optional<FieldAction>();
    };
    // Stops the test here if the action is absent, since the next line dereferences the result.
    ASSERT_TRUE(fitCell());
    EXPECT_TRUE(fitCell()->selected);
    QTest::mouseClick(ui_test::findByName<QPushButton>(window_.get(), "resetRow"), Qt::LeftButton);
    frames();
    EXPECT_FALSE(fitCell()->selected);
    EXPECT_FALSE(c.session().show.gpsFitMode);
}

}  // namespace
}  // namespace korvalt
