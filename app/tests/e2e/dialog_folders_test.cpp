// The file dialogs of the real window across runs: the hub's Import, the Export's Save as and
// the map's File dialog each open where the last of their kind was answered, in this run and
// the next, with the folders answered under their recent places, the last the newest; the
// folder a caller gives (the exchange folder, the pictures folder) opens a kind only before any
// was answered. The program keeps them in its own settings, synced on the flush line, so the
// window's thread flushes nothing for them. A folder removed meanwhile gives way to the caller's.
// And the dialogs speak the language of the screen shown: their titles, and Qt's own texts where
// the system has their Russian translation.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main/korvalt_app.h"
#include "app/services/dialog_folders.h"
#include "app/services/qt/qt_preferences_store.h"
#include "app/tests/e2e/cf_ce_driver.h"
#include "app/tests/e2e/export_window.h"
#include "app/tests/e2e/flush_spy.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"
#include "base/flush_line.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
using ui_test::FileDialogDriver;

fs::path openedIn(const QFileDialog* dialog) {
    return fs::path(dialog->directory().absolutePath().toStdU16String());
}

// The file dialog as the user sees it, into <build>/screenshots/e2e_<name>.png.
void dialogShot(QFileDialog* dialog, const QString& name) {
    ui_test::settle();
    ui_test::screenshot(dialog, QStringLiteral("e2e_") + name);
}

// The dialog's "Look in" list opened, as the user sees its recent places, into
// <build>/screenshots/e2e_<name>.png.
void lookInShot(QFileDialog* dialog, const QString& name) {
    auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    ASSERT_NE(lookIn, nullptr);
    (void)FileDialogDriver::recentPlaces(dialog);  // fills the list as its opening does
    ui_test::screenshot(lookIn->view(), QStringLiteral("e2e_") + name);
}

// Whatever sheets lie over the window, dismissed as a tap beside them does.
void closeOverlays(MainWindow& window) {
    for (int i = 0; i < 4 && window.screens().overlays().top() != nullptr; ++i) {
        window.screens().overlays().top()->dismiss();
        ui_test::settle();
    }
}

// The dialog the last tap brings up, waited for as long as the work before it may take (a
// package made aside before Save as).
QFileDialog* awaitDialog() {
    return FileDialogDriver::waitForDialog(60'000);
}

class DialogFoldersTest : public e2e::CfCeDriver {
  protected:
    // File on the tool row of the scenario's map stage, stepping back to it when the session
    // has gone on: its dialog, which the test answers.
    QFileDialog* openMapDialog() {
        for (int step = 0; step < 4 && toolCell(QStringLiteral("File")) == nullptr; ++step) {
            if (barCell(QStringLiteral("back")) == nullptr) {
                break;
            }
            click(barCell(QStringLiteral("back")));
            waitFor([&] { return toolCell(QStringLiteral("File")) != nullptr; }, 1000);
        }
        tool(QStringLiteral("File"));
        QFileDialog* dialog = FileDialogDriver::waitForDialog();
        EXPECT_NE(dialog, nullptr) << shown();
        return dialog;
    }

    void pickMap(const fs::path& file) {
        QFileDialog* dialog = openMapDialog();
        ASSERT_NE(dialog, nullptr);
        const qsizetype from = messages().size();
        FileDialogDriver::accept(dialog, file);
        ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    }

    void continueSession() {
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("continueCard")) != nullptr; }))
            << shown();
        click(find<QPushButton>(QStringLiteral("continueCard")));
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; })) << shown();
    }
};

TEST_F(DialogFoldersTest, TheMapDialogOpensWhereTheLastMapWasPickedInTheNextRunToo) {
    const fs::path maps = root() / "maps";
    const fs::path moreMaps = root() / "more maps";
    drawMapJpeg(maps / "forest.jpg");
    drawMapJpeg(moreMaps / "park.jpg");
    ui_test::filesSettle();
    e2e::resetFlushTally();
    const std::uint64_t strayBefore = flushesOnKeptOffThreads();

    ASSERT_NO_FATAL_FAILURE(openWindow());
    intent("fieldWithMap");
    startTile(QStringLiteral("scenarioTile_S05"), QStringLiteral("CP01"));
    // At first in the pictures folder, where the program looks for a map, with no history.
    QFileDialog* dialog = openMapDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), folders().pictures());
    EXPECT_EQ(FileDialogDriver::recentPlaces(dialog), std::vector<fs::path>{});
    FileDialogDriver::reject(dialog);
    ASSERT_NO_FATAL_FAILURE(pickMap(maps / "forest.jpg"));
    dialog = openMapDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), maps);
    EXPECT_EQ(FileDialogDriver::recentPlaces(dialog), std::vector{maps});
    FileDialogDriver::reject(dialog);
    ASSERT_NO_FATAL_FAILURE(pickMap(moreMaps / "park.jpg"));
    click(barCell(QStringLiteral("exit")));
    ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    endRun();

    const e2e::FlushTally tally = e2e::flushTally();
    EXPECT_EQ(tally.mainThread, 0u)
        << (tally.mainThreadFiles.empty() ? std::string() : tally.mainThreadFiles.front());
    EXPECT_EQ(flushesOnKeptOffThreads(), strayBefore);
    // On disk, in the program's settings file: what a new process reads.
    const QtPreferencesStore onDisk(preferences().fileName());
    const DialogPlace kept = dialogPlace(onDisk, folders(), DialogKind::image, std::nullopt);
    EXPECT_EQ(kept.folder, moreMaps);
    EXPECT_EQ(kept.history, (std::vector{maps, moreMaps}));

    // The next run reads the settings anew from that file: the last map's folder, both folders
    // offered, the last the newest.
    ASSERT_NO_FATAL_FAILURE(startNextRun());
    ASSERT_NO_FATAL_FAILURE(continueSession());
    dialog = openMapDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), moreMaps);
    EXPECT_EQ(FileDialogDriver::recentPlaces(dialog), (std::vector{moreMaps, maps}));
    dialogShot(dialog, QStringLiteral("dialog_folders_map_next_run"));
    lookInShot(dialog, QStringLiteral("dialog_folders_map_next_run_look_in"));
    FileDialogDriver::reject(dialog);
    // The first folder picked again is the newest now.
    ASSERT_NO_FATAL_FAILURE(pickMap(maps / "forest.jpg"));
    dialog = openMapDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), maps);
    EXPECT_EQ(FileDialogDriver::recentPlaces(dialog), (std::vector{maps, moreMaps}));
    FileDialogDriver::reject(dialog);

    // The folder removed before a start: the dialog opens in the pictures folder again, and its
    // history no longer offers the folder.
    ASSERT_NO_FATAL_FAILURE(reopenWindow([&] { fs::remove_all(maps); }));
    ASSERT_NO_FATAL_FAILURE(continueSession());
    dialog = openMapDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), folders().pictures());
    EXPECT_EQ(FileDialogDriver::recentPlaces(dialog), std::vector{moreMaps});
    FileDialogDriver::reject(dialog);
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

class ImportExportFoldersTest : public e2e::ExportWindow {
  protected:
    // The hub's exchange sheet, Import: its dialog.
    QFileDialog* openImportDialog() {
        QPushButton* exchange = nullptr;
        EXPECT_TRUE(waitFor([&] {
            return (exchange = find<QPushButton>(QStringLiteral("exchangeButton")));
        })) << shown();
        click(exchange);
        QPushButton* import = nullptr;
        EXPECT_TRUE(waitFor([&] {
            return (import = find<QPushButton>(QStringLiteral("importRow")));
        })) << shown();
        click(import);
        QFileDialog* dialog = awaitDialog();
        EXPECT_NE(dialog, nullptr) << shown();
        return dialog;
    }

    // The field screen's Export: the package is made aside, then its Save as dialog comes.
    QFileDialog* openSaveDialog() {
        QWidget* exportCell = nullptr;
        EXPECT_TRUE(waitFor([&] { return (exportCell = toolCell(QStringLiteral("Export"))); }))
            << shown();
        click(exportCell);
        QFileDialog* dialog = awaitDialog();
        EXPECT_NE(dialog, nullptr) << shown();
        return dialog;
    }

    void continueIntoField() {
        QPushButton* resume = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (resume = find<QPushButton>(QStringLiteral("continueCard"))) != nullptr;
        })) << shown();
        click(resume);
        ASSERT_TRUE(
            waitFor([&] { return fieldScreen() != nullptr && !fieldScreen()->busy(); }, 60'000))
            << shown();
    }
};

// Import a package from one folder and Export it into another: in the next run Import opens
// where the package was, and Save as where the export went, each with its folder offered; the
// exchange folder they opened in at first (the downloads folder, none chosen) no longer comes
// first.
TEST_F(ImportExportFoldersTest, ImportAndSaveAsOpenWhereTheLastOfTheirKindWasInTheNextRun) {
    const fs::path packages = root() / "packages";
    const fs::path exported = root() / "exported";
    fs::create_directories(packages);
    fs::create_directories(exported);
    const fs::path written = writePackage();
    ui_test::filesSettle();
    fs::copy_file(written, packages / "run.kvt");
    const fs::path downloads = *folders().downloads();

    ASSERT_NO_FATAL_FAILURE(openWindow());
    QFileDialog* dialog = openImportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), downloads);
    EXPECT_EQ(FileDialogDriver::recentPlaces(dialog), std::vector<fs::path>{});
    qsizetype from = messages().size();
    FileDialogDriver::accept(dialog, packages / "run.kvt");
    ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 S04"), from, 60'000))
        << shown();
    ASSERT_NO_FATAL_FAILURE(continueIntoField());

    dialog = openSaveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), downloads);
    from = messages().size();
    const fs::path out = exported / "out.kvt";
    FileDialogDriver::accept(dialog, out);
    ASSERT_TRUE(
        waitForMessage(QStringLiteral("Exported ") + QString::fromStdString(out.string()), from))
        << shown();
    click(barCell(QStringLiteral("exit")));
    ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    endRun();

    ASSERT_NO_FATAL_FAILURE(startNextRun());
    dialog = openImportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), packages);
    EXPECT_EQ(FileDialogDriver::recentPlaces(dialog), std::vector{packages});
    dialogShot(dialog, QStringLiteral("dialog_folders_import_next_run"));
    from = messages().size();
    FileDialogDriver::reject(dialog);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Import cancelled"), from)) << shown();
    closeOverlays(window());

    ASSERT_NO_FATAL_FAILURE(continueIntoField());
    dialog = openSaveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), exported);
    EXPECT_EQ(FileDialogDriver::recentPlaces(dialog), std::vector{exported});
    dialogShot(dialog, QStringLiteral("dialog_folders_save_as_next_run"));
    from = messages().size();
    FileDialogDriver::reject(dialog);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Export cancelled"), from)) << shown();
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// CI services set CI; any non-empty value counts.
bool runningUnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

// The texts of a file dialog's buttons and labels, as the user reads them.
QStringList dialogTexts(QFileDialog* dialog) {
    QStringList texts{dialog->windowTitle()};
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            texts << button->text();
        }
    }
    return texts;
}

class DialogLanguageTest : public DialogFoldersTest {
  protected:
    void SetUp() override {
        const QString file = KorvaltApp::toolkitTranslationFile(HelpLang::ru);
        if (!fs::exists(fs::path(file.toStdU16String()))) {
            // A CI run must not pass with the Russian dialogs unchecked: there the translation
            // is a required package.
            if (runningUnderCi()) {
                FAIL() << file.toStdString()
                       << " is missing and CI is set: scripts/setup-deps installs "
                          "qt6-translations-l10n, and the Russian dialogs must be checked";
            }
            GTEST_SKIP() << file.toStdString()
                         << " is missing (scripts/setup-deps installs qt6-translations-l10n): the "
                            "Russian file dialogs were NOT checked";
        }
    }

    void hubLanguage(const char* button) {
        QWidget* settings = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (settings = find(QStringLiteral("hubSettingsButton"))); }));
        click(settings);
        QPushButton* language = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (language = find<QPushButton>(QString::fromLatin1(button))); }));
        click(language);
        ui_test::settle();
        click(find(QStringLiteral("settingsClose")));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("hubSettingsSheet")) == nullptr; }));
    }

    QFileDialog* openImportDialog() {
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        QPushButton* import = nullptr;
        EXPECT_TRUE(waitFor([&] {
            return (import = find<QPushButton>(QStringLiteral("importRow")));
        })) << shown();
        click(import);
        return awaitDialog();
    }
};

// The hub in Russian: its Import dialog is Russian, its title the program's and its buttons and
// labels Qt's own; back in English, English again. The field screen speaks its own language: in
// English the map's dialog is English under the Russian hub, and Russian once its settings say
// so; the hub it returns to brings its own language back.
TEST_F(DialogLanguageTest, TheDialogsSpeakTheLanguageOfTheScreenShown) {
    const QStringList russianOpen{QStringLiteral("Открыть"), QStringLiteral("Перейти к:"),
                                  QStringLiteral("&Имя файла:"), QStringLiteral("&Открыть"),
                                  QStringLiteral("Отмена")};
    const QStringList englishOpen{QStringLiteral("Open"), QStringLiteral("Look in:"),
                                  QStringLiteral("File &name:"), QStringLiteral("&Open"),
                                  QStringLiteral("Cancel")};
    const auto speaks = [](QFileDialog* dialog, const QStringList& expected) {
        const QStringList texts = dialogTexts(dialog);
        for (const QString& text : expected) {
            if (!texts.contains(text)) {
                return ::testing::AssertionFailure()
                       << "no \"" << text.toStdString() << "\" among \""
                       << texts.join(QStringLiteral("\", \"")).toStdString() << "\"";
            }
        }
        return ::testing::AssertionSuccess();
    };

    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(hubLanguage("langRu"));
    QFileDialog* dialog = openImportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(speaks(dialog, russianOpen));
    dialogShot(dialog, QStringLiteral("dialog_import_ru"));
    FileDialogDriver::reject(dialog);
    closeOverlays(window());

    // The field screen speaks the system's language (English here) until its settings change it.
    intent("fieldWithMap");
    startTile(QStringLiteral("scenarioTile_S05"), QStringLiteral("CP01"));
    dialog = openMapDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(speaks(dialog, {QStringLiteral("Open image"), QStringLiteral("Look in:"),
                                QStringLiteral("Cancel")}));
    FileDialogDriver::reject(dialog);
    ASSERT_NO_FATAL_FAILURE(setFieldLanguage(QStringLiteral("ru")));
    dialog = openMapDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(speaks(dialog, {QStringLiteral("Открыть изображение"), QStringLiteral("Перейти к:"),
                                QStringLiteral("Отмена"), QStringLiteral("Типы файлов:")}));
    dialogShot(dialog, QStringLiteral("dialog_map_ru"));
    FileDialogDriver::reject(dialog);
    ASSERT_NO_FATAL_FAILURE(setFieldLanguage(QStringLiteral("en")));
    dialog = openMapDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(speaks(dialog, {QStringLiteral("Open image"), QStringLiteral("Cancel")}));
    FileDialogDriver::reject(dialog);
    exitField();

    // Back at the Russian hub from the English field screen, then English.
    dialog = openImportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(speaks(dialog, russianOpen));
    FileDialogDriver::reject(dialog);
    closeOverlays(window());
    ASSERT_NO_FATAL_FAILURE(hubLanguage("langEn"));
    dialog = openImportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(speaks(dialog, englishOpen));
    dialogShot(dialog, QStringLiteral("dialog_import_en"));
    FileDialogDriver::reject(dialog);
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
