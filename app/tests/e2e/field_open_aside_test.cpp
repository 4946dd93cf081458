#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/aside_gates.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

// Continue reads the saved session aside and saves it back with its track as one set aside:
// meanwhile the field screen shows that it is busy and takes no input, and the session is
// announced once its files are written.

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

class FieldOpenAsideTest : public E2eWindow {
  protected:
    void TearDown() override { test_gates::WriteGate::disarm(); }
};

TEST_F(FieldOpenAsideTest, ContinueRestoresTheSessionBehindABusyCover) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    Json json = Json::parse(
        readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
            .value_or("null"));
    const fs::path picture = root() / "pictures" / "map.jpg";
    drawMapJpeg(picture);
    const fs::path package = root() / "exchange" / "saved.kvt";
    writeFileAtomically(package,
                        KvtExchange::pack(readFileBytes(picture), KvtSnapshot::fromJson(json)));
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    click(find<QPushButton>(QStringLiteral("importRow")));
    answerFileDialog(package);
    ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 S03"))) << shown();
    QPushButton* resume = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (resume = find<QPushButton>(QStringLiteral("continueCard"))) != nullptr; }));

    test_gates::WriteGate::arm("current.jsonl");
    const qsizetype before = messages().size();
    click(resume);
    ASSERT_TRUE(waitFor([] { return test_gates::WriteGate::isHeld(); }))
        << "the saved set was not written aside; messages: " << shown();
    FieldScreen* field = fieldScreen();
    ASSERT_NE(field, nullptr);
    QWidget* cover = find(QStringLiteral("fieldBusyCover"));
    ASSERT_NE(cover, nullptr) << "no busy cover while the session is saved";
    EXPECT_TRUE(field->busy());
    EXPECT_EQ(cover->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(cover->geometry(), field->rect());
    EXPECT_FALSE(messages().mid(before).contains(QStringLiteral("Session restored")))
        << "the session was announced before its files were written";
    // The window answers meanwhile: it repaints.
    EXPECT_FALSE(window().grab().isNull());
    shot(QStringLiteral("field_open_busy"));

    // A press on Settings lands on the cover: no sheet opens, the screen stays. (Exit alone
    // shows through the cover: it waits for the work, then leaves.)
    QWidget* settings = barCell(QStringLiteral("settings"));
    ASSERT_NE(settings, nullptr);
    QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {},
                      settings->mapTo(&window(), settings->rect().center()));
    ui_test::settle();
    EXPECT_EQ(find(QStringLiteral("paramSheet")), nullptr)
        << "Settings was taken while the session was read";
    EXPECT_EQ(fieldScreen(), field);
    EXPECT_FALSE(hubShown());

    test_gates::WriteGate::release();
    ASSERT_TRUE(waitFor([&] { return !field->busy(); })) << shown();
    EXPECT_TRUE(field->controller().mapLoaded());
    EXPECT_EQ(find(QStringLiteral("fieldBusyCover")), nullptr);
    EXPECT_TRUE(waitForMessage(QStringLiteral("Session restored"), before)) << shown();
    // The keys come back to the screen with the cover gone: the zoom keys work at once.
    QWidget* focus = window().focusWidget();
    EXPECT_TRUE(focus == field || field->isAncestorOf(focus))
        << "the keyboard went to " << (focus ? focus->objectName().toStdString() : "nobody");
    shot(QStringLiteral("field_open_restored"));

    // Exit, now with nothing under way, leaves at once.
    QWidget* exit = barCell(QStringLiteral("exit"));
    ASSERT_NE(exit, nullptr);
    QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {},
                      exit->mapTo(&window(), exit->rect().center()));
    EXPECT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    EXPECT_TRUE(warnings().unexpected().empty());
}

}  // namespace
}  // namespace korvalt
