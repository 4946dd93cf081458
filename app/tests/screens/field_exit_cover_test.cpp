// Exit pressed where it shows through the busy cover of Export: the field screen never comes back
// to the user's hands on its way to the hub.

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/main/main_window.h"
#include "app/screens/field/field_screen.h"
#include "app/services/fake_app_services.h"
#include "app/services/local_session_store.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/tests/screens/shipped_field_window.h"
#include "app/tests/support/aside_gates.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/busy_cover.h"
#include "app/views/message_bar.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"

namespace korvalt {
namespace {

using test_gates::WorkGate;
using test_gates::WriteGate;

// The field screen in the real window over the shipped catalogue and texts, fake time (the
// periodic save falls due when the test says) and temporary folders.
class FieldExitCoverTest : public ::testing::Test, protected screen_test::ShippedFieldWindow {
  protected:
    ~FieldExitCoverTest() override {
        WriteGate::disarm();
        FieldScreen::setAsideGate({});
    }

    // One turn of the window: its events, then the frame callbacks of the fake timers.
    void turn() {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        fake_.timers.runFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::filesystem::path writeMapPicture() {
        return screen_test::writeRingsMapPicture(fake_.folders.root());
    }
};

// A periodic save falls due under Export's cover of a long session, and Exit is pressed through
// the cover: the export is given up, and from the press until the hub shows, at every turn of the
// window, the cover stands over the field screen (the periodic save due never goes before
// Exit's with the screen uncovered); the saved session holds every fix.
TEST_F(FieldExitCoverTest, ExitDuringExportKeepsTheCoverUpUntilTheHubShows) {
    auto* screen = new FieldScreen(*services_, FieldLaunch{.scenarioId = "S01"});
    window_->pushScreen(screen);
    FieldController& c = screen->controller();
    c.setBackgroundFile(writeMapPicture());
    // More fixes than a save writes on the window's thread.
    constexpr std::size_t kFixes = FieldController::kSaveAsidePoints + 10'000;
    for (std::size_t i = 0; i < kFixes; ++i) {
        TrackPoint fix;
        fix.lat = 59.9 + 1e-6 * double(i);
        fix.lon = 30.3;
        fix.t = Instant{} + std::chrono::seconds(1'700'000'000 + i);
        c.session().tracks.rawGps.push_back(fix);
    }
    static_cast<MapPointerHost&>(c).changed();
    for (int i = 0; i < 20; ++i) {
        turn();
    }

    WorkGate gate;
    FieldScreen::setAsideGate(gate.hook());
    c.onExportKvt(true);
    for (int i = 0; i < 5000 && gate.arrived() == 0; ++i) {
        turn();
    }
    ASSERT_EQ(gate.arrived(), 1) << "Export's work did not start aside";
    ui_test::settle();
    BusyCover* cover = screen->busyCover();
    ASSERT_TRUE(cover != nullptr && cover->isVisible()) << "no cover while the package is made";
    fake_.timers.advance(FieldController::kPersistInterval);

    WriteGate::arm("session.json");
    QWidget* exit = ui_test::findByName<QWidget>(screen, QStringLiteral("exitCell"));
    ASSERT_NE(exit, nullptr);
    const QPoint at = exit->mapTo(window_.get(), exit->rect().center());
    ASSERT_EQ(window_->childAt(at), cover) << "Exit is not pressed through the cover";
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, at);
    ui_test::screenshot(window_.get(), QStringLiteral("field_exit_during_export_pressed"));
    gate.open();

    // Each turn until the hub shows: the field screen is covered.
    int uncoveredTurns = 0;
    std::string firstUncovered;
    QStringList shown;
    QObject::connect(&window_->screens().messages(), &MessageBar::messageShown, window_.get(),
                     [&](const QString& m) { shown.push_back(m); });
    const auto hubShown = [&] { return window_->screenCount() == 1; };
    const auto look = [&](int n) {
        if (hubShown() || cover->isVisible()) {
            return;
        }
        if (uncoveredTurns++ == 0) {
            firstUncovered = "turn " + std::to_string(n) + " after the messages \"" +
                             shown.join(QStringLiteral(" | ")).toStdString() + "\"";
            ui_test::screenshot(window_.get(), QStringLiteral("field_exit_during_export_bare"));
        }
    };
    int n = 0;
    for (; n < 20'000 && !WriteGate::isHeld() && !hubShown(); ++n) {
        turn();
        look(n);
    }
    ASSERT_TRUE(WriteGate::isHeld()) << "no save of the session was written aside; messages: "
                                     << shown.join(QStringLiteral(" | ")).toStdString();
    ui_test::settle();
    ui_test::screenshot(window_.get(), QStringLiteral("field_exit_during_export_saving"));
    EXPECT_TRUE(cover->isVisible())
        << "the field screen stood uncovered while the session was written";
    EXPECT_EQ(cover->text().toStdString(), "Saving…");
    EXPECT_TRUE(shown.contains(QStringLiteral("Export cancelled")))
        << shown.join(QStringLiteral(" | ")).toStdString();
    WriteGate::release();
    for (; n < 40'000 && !hubShown(); ++n) {
        turn();
        look(n);
    }
    ASSERT_TRUE(hubShown()) << "Exit did not reach the hub";
    ui_test::settle();
    ui_test::screenshot(window_.get(), QStringLiteral("field_exit_during_export_hub"));
    EXPECT_EQ(uncoveredTurns, 0) << "the field screen stood uncovered from " << firstUncovered;
    EXPECT_EQ(fake_.fileDialogs.waiting(), 0u) << "a Save dialog came after Exit";

    WriteGate::disarm();
    const Json saved =
        Json::parse(readFileBytes(LocalSessionStore(fake_.folders).sessionFile()).value_or("{}"));
    EXPECT_EQ(saved.value("rawGpsPoints", Json::array()).size(), kFixes);
}

}  // namespace
}  // namespace korvalt
