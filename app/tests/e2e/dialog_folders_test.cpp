// The map's File dialog in the real window opens on a folder the program chooses, and the next
// one, in this run and the next, where the last map was picked, with that folder in its history:
// the program keeps it in its own settings, synced on the flush line, so the window's thread
// flushes nothing for it. A folder removed meanwhile gives way to the pictures folder.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/services/dialog_folders.h"
#include "app/services/qt/qt_preferences_store.h"
#include "app/tests/e2e/cf_ce_driver.h"
#include "app/tests/e2e/flush_spy.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/flush_line.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
using ui_test::FileDialogDriver;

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

    static fs::path openedIn(const QFileDialog* dialog) {
        return fs::path(dialog->directory().absolutePath().toStdU16String());
    }

    static bool inHistory(const QFileDialog* dialog, const fs::path& folder) {
        const QStringList history = dialog->history();
        return std::any_of(history.begin(), history.end(), [&](const QString& entry) {
            return fs::path(entry.toStdU16String()) == folder;
        });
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
    drawMapJpeg(maps / "forest.jpg");
    ui_test::filesSettle();
    e2e::resetFlushTally();
    const std::uint64_t strayBefore = flushesOnKeptOffThreads();

    ASSERT_NO_FATAL_FAILURE(openWindow());
    intent("fieldWithMap");
    startTile(QStringLiteral("scenarioTile_S05"), QStringLiteral("CP01"));
    // At first in the pictures folder, where the program looks for a map.
    QFileDialog* dialog = openMapDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), folders().pictures());
    const qsizetype from = messages().size();
    FileDialogDriver::accept(dialog, maps / "forest.jpg");
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    dialog = openMapDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), maps);
    EXPECT_TRUE(inHistory(dialog, maps));
    shot(QStringLiteral("dialog_folders_second_pick"));
    FileDialogDriver::reject(dialog);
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
    EXPECT_EQ(kept.folder, maps);
    EXPECT_NE(std::find(kept.history.begin(), kept.history.end(), maps), kept.history.end());

    // The next run reads the settings anew from that file.
    ASSERT_NO_FATAL_FAILURE(startNextRun());
    ASSERT_NO_FATAL_FAILURE(continueSession());
    dialog = openMapDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), maps);
    EXPECT_TRUE(inHistory(dialog, maps));
    FileDialogDriver::reject(dialog);

    // The folder removed before a start: the dialog opens in the pictures folder again, and its
    // history no longer offers the folder.
    ASSERT_NO_FATAL_FAILURE(reopenWindow([&] { fs::remove_all(maps); }));
    ASSERT_NO_FATAL_FAILURE(continueSession());
    dialog = openMapDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), folders().pictures());
    EXPECT_FALSE(inHistory(dialog, maps));
    FileDialogDriver::reject(dialog);
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
