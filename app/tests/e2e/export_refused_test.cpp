#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <string>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/export_window.h"
#include "app/tests/e2e/zip_entries.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/busy_cover.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"

// Export from the field screen's tool row with the disk refusing the package on the flush line
// (its flush with EIO, its rename with ENOSPC): the screen tells the refusal in its language with
// the cause, says nothing of a written file and offers nothing to send; no file is there. Once
// the disk takes writes again, Export writes the file and tells so, and the sprint's offer comes.

namespace korvalt {
namespace {

using e2e::ExportWindow;
namespace fs = std::filesystem;

struct Refusal {
    const char* name;
    AtomicWriteFault point;
    int code;
    // The field screen's language.
    const char* language;
    // How the screen tells it.
    const char* told;
};

void PrintTo(const Refusal& refusal, std::ostream* os) {
    *os << refusal.name;
}

Refusal planted;

int refuseTheExport(AtomicWriteFault point, const fs::path& target) {
    return point == planted.point && target.filename() == "run export.kvt" ? planted.code : 0;
}

class ExportRefusedTest : public ExportWindow, public ::testing::WithParamInterface<Refusal> {
  protected:
    void TearDown() override {
        setAtomicWriteFaultHook(nullptr);
        ExportWindow::TearDown();
    }
    // Export tapped and its Save dialog answered with `out`.
    void exportTo(const fs::path& out) {
        QWidget* cell = nullptr;
        ASSERT_TRUE(waitFor([&] { return (cell = toolCell(QStringLiteral("Export"))); }))
            << shown();
        click(cell);
        ASSERT_TRUE(waitFor([] { return ui_test::FileDialogDriver::waitForDialog(0) != nullptr; }))
            << shown();
        answerFileDialog(out);
    }
    std::size_t sprintRequests() {
        std::size_t n = 0;
        for (const auto& request : server().requests()) {
            n += request.rawPath.starts_with("/me/sprints") ? 1 : 0;
        }
        return n;
    }
    bool sprintOfferShown() const {
        const auto* title = find<QLabel>(QStringLiteral("dialogTitle"));
        return title != nullptr && title->text() == QString::fromUtf8("Отправить в спринт");
    }
};

TEST_P(ExportRefusedTest, IsToldAndASecondExportWritesTheFile) {
    const Refusal& refusal = GetParam();
    signIn();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    window().resize(1280, 690);
    ui_test::settle();
    ASSERT_NO_FATAL_FAILURE(openInField());
    ASSERT_NO_FATAL_FAILURE(speak(refusal.language));
    const fs::path out = root() / "exports" / "run export.kvt";
    fs::create_directories(out.parent_path());
    const QString lang = QString::fromLatin1(refusal.name);

    planted = refusal;
    setAtomicWriteFaultHook(&refuseTheExport);
    const std::size_t sprintsBefore = sprintRequests();
    qsizetype from = messages().size();
    ASSERT_NO_FATAL_FAILURE(exportTo(out));
    const QString told = QString::fromUtf8(refusal.told);
    ASSERT_TRUE(waitFor([&] {
        for (qsizetype i = from; i < messages().size(); ++i) {
            if (messages()[i].startsWith(told)) {
                return true;
            }
        }
        return false;
    })) << "not told: "
        << refusal.told << "; messages: " << shown();
    ASSERT_TRUE(waitFor([&] { return cover() == nullptr; })) << "the cover stayed";
    ui_test::settle();
    shot(QStringLiteral("export_refused_") + lang);
    setAtomicWriteFaultHook(nullptr);
    for (const QString& m : messages().mid(from)) {
        EXPECT_FALSE(m.startsWith(QStringLiteral("Saved")) ||
                     m.startsWith(QStringLiteral("Exported")))
            << "a refused export was told as written: " << m.toStdString();
    }
    EXPECT_EQ(sprintRequests(), sprintsBefore) << "Send was offered for a file not written";
    EXPECT_FALSE(sprintOfferShown());
    EXPECT_FALSE(fs::exists(out)) << "the refused file is on disk";
    EXPECT_NE(fieldScreen(), nullptr) << "the screen left";

    // The disk takes writes again: Export writes the file, tells so and offers to send it.
    from = messages().size();
    ASSERT_NO_FATAL_FAILURE(exportTo(out));
    ASSERT_TRUE(
        waitForMessage(QStringLiteral("Exported ") + QString::fromStdString(out.string()), from))
        << shown();
    const auto entries = e2e::readZipEntries(readFileBytes(out).value_or(""));
    ASSERT_EQ(entries.count("session.json"), 1u);
    const Json session = Json::parse(entries.at("session.json"));
    EXPECT_EQ(session["rawGpsPoints"].size(), std::size_t(kFixes));
    EXPECT_TRUE(waitFor([&] { return sprintOfferShown(); })) << "no offer to send the export";
    EXPECT_GT(sprintRequests(), sprintsBefore);
    shot(QStringLiteral("export_refused_then_written_") + lang);
    EXPECT_TRUE(warnings().unexpected().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ExportRefusedTest,
    ::testing::Values(Refusal{"flush_eio_en", AtomicWriteFault::flush, EIO, "en",
                              "Export: Cannot flush "},
                      Refusal{"rename_enospc_en", AtomicWriteFault::rename, ENOSPC, "en",
                              "Export: Cannot replace "},
                      Refusal{"flush_eio_ru", AtomicWriteFault::flush, EIO, "ru",
                              "Файл «run export.kvt» не сохранён: ошибка ввода-вывода диска"},
                      Refusal{"rename_enospc_ru", AtomicWriteFault::rename, ENOSPC, "ru",
                              "Файл «run export.kvt» не сохранён: на диске нет места"}),
    [](const auto& info) { return std::string(info.param.name); });

class ExportOnTheLineTest : public ExportRefusedTest {};

// The window waits for the line with the export's write on it: the cover says so and the window
// goes on painting; Exit pressed through the cover is taken once the line has told the export's
// outcome, which stays told on the hub.
TEST_F(ExportOnTheLineTest, ExitThroughTheCoverWaitsForTheWriteAndItsRefusalIsTold) {
    signIn();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    window().resize(1280, 690);
    ui_test::settle();
    ASSERT_NO_FATAL_FAILURE(openInField());
    ASSERT_NO_FATAL_FAILURE(speak("ru"));
    const fs::path out = root() / "exports" / "run export.kvt";
    fs::create_directories(out.parent_path());
    planted = {"", AtomicWriteFault::rename, ENOSPC, "ru", ""};
    setAtomicWriteFaultHook(&refuseTheExport);
    const qsizetype from = messages().size();
    {
        const FlushLineHold hold;
        ASSERT_NO_FATAL_FAILURE(exportTo(out));
        ui_test::settle();
        BusyCover* c = cover();
        ASSERT_NE(c, nullptr) << "no cover while the export's write waits for the disk";
        EXPECT_EQ(c->text(), QString::fromUtf8("Экспорт…"));
        // The window lays itself out and paints while the write waits.
        window().resize(1400, 900);
        ui_test::settle();
        EXPECT_EQ(c->geometry(), c->parentWidget()->rect()) << "the cover did not follow";
        window().resize(1280, 690);
        ui_test::settle();
        shot(QStringLiteral("export_on_the_line_ru"));
        QWidget* exit = barCell(QStringLiteral("exit"));
        ASSERT_NE(exit, nullptr);
        QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {},
                          exit->mapTo(&window(), exit->rect().center()));
        ui_test::settle();
        EXPECT_NE(fieldScreen(), nullptr) << "the screen left before the write was told";
        for (const QString& m : messages().mid(from)) {
            EXPECT_FALSE(m.startsWith(QStringLiteral("Exported"))) << m.toStdString();
        }
    }
    const QString told = QString::fromUtf8("Файл «run export.kvt» не сохранён: на диске нет места");
    EXPECT_TRUE(waitForMessage(told, from)) << shown();
    ASSERT_TRUE(waitFor([&] { return hubShown(); })) << "Exit was not taken; " << shown();
    setAtomicWriteFaultHook(nullptr);
    ui_test::settle();
    shot(QStringLiteral("export_on_the_line_left_ru"));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(warnings().unexpected().empty());
}

}  // namespace
}  // namespace korvalt
