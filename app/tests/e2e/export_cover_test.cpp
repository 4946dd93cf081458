#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/e2e/export_window.h"
#include "app/tests/e2e/zip_entries.h"
#include "app/tests/support/aside_gates.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/busy_cover.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

// Export from the field screen's tool row: the package is made aside behind the busy cover,
// which says so in the screen's language while the window goes on laying itself out and
// painting; the Save dialog comes once the package is made, and the file holds the session.
// The hub's own export row makes no package: it points to the field screen.

namespace korvalt {
namespace {

using e2e::E2eWindow;
using e2e::ExportCoverTest;
using e2e::ExportWindow;
using e2e::kExportLanguages;
using test_gates::WorkGate;
namespace fs = std::filesystem;

// Counts the paint events a widget gets.
class ExportPaintCounter : public QObject {
  public:
    explicit ExportPaintCounter(QWidget* watched) : watched_(watched) {
        watched->installEventFilter(this);
    }
    ~ExportPaintCounter() override {
        if (watched_ != nullptr) {
            watched_->removeEventFilter(this);
        }
    }
    int paints() const { return paints_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == watched_ && event->type() == QEvent::Paint) {
            ++paints_;
        }
        return false;
    }

  private:
    QPointer<QWidget> watched_;
    int paints_ = 0;
};

// The export held aside at each of its steps: the cover says what is happening and counts the
// steps, follows the window's new size and is painted meanwhile, and takes the taps on the tool
// row; let go, the Save dialog comes and the package holds the session with its map.
TEST_P(ExportCoverTest, ThePackageIsMadeAsideBehindTheCoverThenSaved) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    window().resize(1280, 690);
    ui_test::settle();
    ASSERT_NO_FATAL_FAILURE(openInField());
    ASSERT_NO_FATAL_FAILURE(speak(GetParam().code));
    QWidget* exportCell = nullptr;
    ASSERT_TRUE(waitFor([&] { return (exportCell = toolCell(QStringLiteral("Export"))); }))
        << shown();
    const QString text = QString::fromUtf8(GetParam().exporting);
    const QString lang = QString::fromLatin1(GetParam().code);

    WorkGate gate;
    FieldScreen::setAsideGate(gate.hook());
    click(exportCell);
    ASSERT_TRUE(waitFor([&] { return gate.arrived() == 1; })) << shown();
    ui_test::settle();
    BusyCover* c = cover();
    ASSERT_NE(c, nullptr) << "no cover while the package is made";
    EXPECT_EQ(c->text(), text);
    const auto* label = ui_test::findByName<QLabel>(c, QStringLiteral("busyCoverText"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the text is cut";
    EXPECT_EQ(fieldScreen()->controller().session().tracks.rawGps.size(), std::size_t(kFixes));
    shot(QStringLiteral("export_cover_") + lang);

    // The window is laid out again and painted while the work is held.
    {
        ExportPaintCounter painted(c);
        window().resize(1400, 900);
        ui_test::settle();
        EXPECT_EQ(c->geometry(), c->parentWidget()->rect()) << "the cover did not follow";
        EXPECT_EQ(c->parentWidget()->size(), window().screens().size());
        EXPECT_GT(painted.paints(), 0) << "the window was not painted while the package was made";
        shot(QStringLiteral("export_cover_resized_") + lang);
        window().resize(1280, 690);
        ui_test::settle();
    }
    // A tap on Export again, under the cover, starts nothing.
    const QPoint at = exportCell->mapTo(&window(), exportCell->rect().center());
    EXPECT_EQ(window().childAt(at), c);
    QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, at);
    ui_test::settle();
    EXPECT_EQ(gate.arrived(), 1) << "a tap under the cover started more work";
    EXPECT_EQ(ui_test::FileDialogDriver::waitForDialog(0), nullptr)
        << "the Save dialog came before the package was made";

    // Each step goes on under the same cover and text, its bar never moving back, until the
    // Save dialog comes.
    int done = 0;
    for (int n = 1; ui_test::FileDialogDriver::waitForDialog(0) == nullptr; ++n) {
        ASSERT_LT(n, 20) << "no Save dialog after the steps of the export";
        gate.letOneGo();
        ASSERT_TRUE(waitFor([&] {
            return gate.arrived() > n || ui_test::FileDialogDriver::waitForDialog(0) != nullptr;
        })) << shown();
        ui_test::settle();
        if (gate.arrived() > n) {
            ASSERT_EQ(cover(), c) << "the cover went down between the steps of the export";
            EXPECT_EQ(c->text(), text);
            if (const auto steps = c->shownSteps()) {
                EXPECT_GE(steps->done, done);
                done = steps->done;
            }
        }
    }
    EXPECT_GT(done, 0) << "the cover counted no step";
    EXPECT_EQ(cover(), nullptr) << "the cover stayed over the Save dialog";
    gate.open();

    const fs::path out = root() / "exports" / "run export.kvt";
    fs::create_directories(out.parent_path());
    const qsizetype from = messages().size();
    answerFileDialog(out);
    ASSERT_TRUE(
        waitForMessage(QStringLiteral("Exported ") + QString::fromStdString(out.string()), from))
        << shown();
    const std::map<std::string, std::string> entries =
        e2e::readZipEntries(readFileBytes(out).value_or(""));
    ASSERT_EQ(entries.count("session.json"), 1u);
    EXPECT_EQ(entries.count("map_image.jpg"), 1u);
    const Json session = Json::parse(entries.at("session.json"));
    EXPECT_EQ(session["rawGpsPoints"].size(), std::size_t(kFixes));
    EXPECT_EQ(session["rawGpsPoints"].back()["lat"].get<double>(), 59.93 + (kFixes - 1) * 1e-6);
    EXPECT_TRUE(warnings().unexpected().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, ExportCoverTest, ::testing::ValuesIn(kExportLanguages),
                         [](const auto& info) { return std::string(info.param.code); });

class ExportHeldTest : public ExportWindow {};

// While the package is made nothing beneath the cover changes, and nothing beneath it is painted
// however long the work takes: the map's marks blink, its stage repaints for each blink, only
// while nothing covers it. The bar's steps repaint the bar alone.
TEST_F(ExportHeldTest, TheMapBeneathTheCoverIsNotPaintedWhileNothingChanges) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    window().resize(1280, 690);
    ui_test::settle();
    ASSERT_NO_FATAL_FAILURE(openInField());
    QWidget* stage = mapStage();
    ASSERT_NE(stage, nullptr);
    {
        // Uncovered, the stage is painted as its marks blink, four times a second.
        ExportPaintCounter painted(stage);
        QTest::qWait(1'000);
        ASSERT_GT(painted.paints(), 0) << "the blink no longer repaints the stage: nothing to see";
    }

    WorkGate gate;
    ASSERT_NO_FATAL_FAILURE(exportHeldAt(gate));
    // The cover's first frame paints what lies beneath it, dimmed.
    QTest::qWait(100);
    ExportPaintCounter painted(stage);
    QTest::qWait(1'500);
    EXPECT_EQ(painted.paints(), 0)
        << "the map beneath the cover was painted while nothing beneath it changed";
    // Each step of the work moves the bar; nothing beneath is painted for it.
    for (int n = 1; n < 3 && ui_test::FileDialogDriver::waitForDialog(0) == nullptr; ++n) {
        gate.letOneGo();
        ASSERT_TRUE(waitFor([&] {
            return gate.arrived() > n || ui_test::FileDialogDriver::waitForDialog(0) != nullptr;
        })) << shown();
        QTest::qWait(300);
    }
    EXPECT_EQ(painted.paints(), 0) << "the map beneath the cover was painted for the bar's steps";
    shot(QStringLiteral("export_cover_still"));
    gate.open();
    ASSERT_TRUE(waitFor([] { return ui_test::FileDialogDriver::waitForDialog(0) != nullptr; }));
    const qsizetype from = messages().size();
    ui_test::FileDialogDriver::reject(ui_test::FileDialogDriver::waitForDialog(0));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Export cancelled"), from)) << shown();
    EXPECT_TRUE(warnings().unexpected().empty());
}

// How the user leaves while Export makes its package.
struct LeaveWay {
    const char* name;
    // The window's close; else Exit in the top bar, pressed where it shows through the cover.
    bool close;
};

class ExportLeaveTest : public ExportWindow, public ::testing::WithParamInterface<LeaveWay> {};

// Exit, or the window's close, while the package is made is taken, never dropped: the export is
// given up (no Save dialog is left open), the session as it is now is saved, and Exit leaves for
// the hub, the close ends the window.
TEST_P(ExportLeaveTest, TheExportIsGivenUpTheSessionSavedAndTheScreenLeft) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    window().resize(1280, 690);
    ui_test::settle();
    ASSERT_NO_FATAL_FAILURE(openInField());
    FieldScreen* field = fieldScreen();
    ASSERT_NE(field, nullptr);
    {
        // A fix recorded since the open, saved with nothing yet.
        auto& fixes = field->controller().session().tracks.rawGps;
        TrackPoint next = fixes.back();
        next.t += std::chrono::seconds(1);
        next.lat += 1e-6;
        fixes.push_back(next);
        static_cast<MapPointerHost&>(field->controller()).changed();
        ui_test::settle();
    }
    const qsizetype from = messages().size();
    WorkGate gate;
    ASSERT_NO_FATAL_FAILURE(exportHeldAt(gate));
    if (GetParam().close) {
        window().close();
    } else {
        QWidget* exit = barCell(QStringLiteral("exit"));
        ASSERT_NE(exit, nullptr);
        QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {},
                          exit->mapTo(&window(), exit->rect().center()));
    }
    ui_test::settle();
    shot(QStringLiteral("export_leave_asked_") + QString::fromLatin1(GetParam().name));
    // The work goes on until it ends; the screen stays meanwhile, under its cover.
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(hubShown()) << "the screen left before the export's work ended";
    gate.open();

    const auto left = [&] { return GetParam().close ? !window().isVisible() : hubShown(); };
    const bool gone =
        waitFor([&] { return left() || ui_test::FileDialogDriver::waitForDialog(0); });
    EXPECT_EQ(ui_test::FileDialogDriver::waitForDialog(0), nullptr)
        << "the Save dialog came after the user left";
    if (QFileDialog* dialog = ui_test::FileDialogDriver::waitForDialog(0)) {
        ui_test::FileDialogDriver::reject(dialog);
    }
    EXPECT_TRUE(gone && waitFor(left))
        << (GetParam().close ? "the window stayed open" : "the field screen stayed")
        << "; messages: " << shown();
    for (const QString& m : messages().mid(from)) {
        EXPECT_FALSE(m.startsWith(QStringLiteral("Exported"))) << m.toStdString();
    }
    // The session as it was when the user left, the fix recorded since the open among it.
    const Json saved =
        Json::parse(readFileBytes(localMapFolder() / "session.json").value_or("null"));
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved["rawGpsPoints"].size(), std::size_t(kFixes) + 1) << "the session was not saved";
    EXPECT_TRUE(warnings().unexpected().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, ExportLeaveTest,
                         ::testing::Values(LeaveWay{"exit", false}, LeaveWay{"close", true}),
                         [](const auto& info) { return std::string(info.param.name); });

class HubExportTest : public E2eWindow {};

// The hub's export row makes no package: it says where packages are exported from, with no
// cover and no file dialog.
TEST_F(HubExportTest, TheExportRowPointsToTheFieldScreen) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const qsizetype from = messages().size();
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    QPushButton* row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = find<QPushButton>(QStringLiteral("exportRow"))); }));
    click(row);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Export from the field screen"), from)) << shown();
    EXPECT_EQ(find<BusyCover>(QStringLiteral("hubBusyCover")), nullptr);
    EXPECT_EQ(ui_test::FileDialogDriver::waitForDialog(0), nullptr);
    EXPECT_TRUE(warnings().unexpected().empty());
}

}  // namespace
}  // namespace korvalt
