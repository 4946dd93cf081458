// The window's thread never flushes a file to disk, through a whole run of the real window: an
// activity imported, a map loaded, a periodic save, Exit, a package restored at the hub over the
// saved session, Continue, the window's close and the end of the run as main() ends it. Every
// flush of the process is counted by thread where the C library makes it (flush_spy.h). And what
// the window's thread handed to the flush line reads as written before the line has put it on
// disk: the hub offers the session Exit has just saved while the line is held.

#include <gtest/gtest.h>

#include <QColor>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <string>

#include "app/main/korvalt_app.h"
#include "app/scenario/scenario_prefs.h"
#include "app/screens/field/field_screen.h"
#include "app/services/qt/qt_preferences_store.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/e2e/flush_spy.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

class WindowFlushTest : public E2eWindow {
  protected:
    // An activity picked in the hub's exchange sheet, taken in with every channel: the field
    // screen opens on it without a map.
    void importActivityAtHub() {
        const qsizetype from = messages().size();
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(fs::path(KORVALT_TESTDATA_DIR) / "e2e" / "tiny.gpx");
        QWidget* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("metricImportSheet"))); }))
            << shown();
        click(ui_test::findByName<QPushButton>(sheet, QStringLiteral("applyButton")));
        ASSERT_TRUE(waitForMessage(QStringLiteral("Import did not load a map"), from)) << shown();
    }

    // Next to the map cube, and a map from a file there.
    void loadMapFromFile(const fs::path& picture) {
        click(find(QStringLiteral("nextCell")));
        ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP01"); })) << shown();
        ASSERT_TRUE(waitFor([&] { return toolCell(QStringLiteral("File")) != nullptr; }));
        const qsizetype from = messages().size();
        click(toolCell(QStringLiteral("File")));
        answerFileDialog(picture);
        ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    }

    void exitField() {
        click(barCell(QStringLiteral("exit")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    }

    // A package of scenario S02 with `picture` as its map and the fixture's run.
    fs::path writePackage(const fs::path& picture) {
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value_or("null"));
        json["scenario"]["id"] = "S02";
        json["scenario"]["progress"]["scenarioId"] = "S02";
        json["scenario"]["progress"]["completedCubes"] = Json::array();
        json["scenario"]["progress"]["selectedCubeId"] = nullptr;
        const fs::path file = root() / "exchange" / "s02.kvt";
        writeFileAtomically(file,
                            KvtExchange::pack(readFileBytes(picture), KvtSnapshot::fromJson(json)));
        return file;
    }

    // `package` restored at the hub over the saved session: Replace at the question.
    void restoreAtHub(const fs::path& package) {
        const qsizetype from = messages().size();
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(package);
        QWidget* question = nullptr;
        ASSERT_TRUE(waitFor([&] { return (question = find(QStringLiteral("dialog"))); }))
            << shown();
        click(ui_test::findByName<QPushButton>(question, QStringLiteral("okButton")));
        ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 S02"), from)) << shown();
    }

    void continueSession() {
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("continueCard")) != nullptr; }));
        click(find<QPushButton>(QStringLiteral("continueCard")));
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && mapStage() != nullptr; }))
            << shown();
    }

    // "session.json" as it lies on disk.
    Json savedSessionOnDisk() const {
        return Json::parse(readFileBytes(localMapFolder() / "session.json").value_or("null"));
    }
};

TEST_F(WindowFlushTest, TheWindowsThreadFlushesNothingFromItsStartToTheEndOfTheRun) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    const fs::path package = writePackage(picture);
    // The fixtures are on disk; from here on every flush is the program's.
    ui_test::filesSettle();
    e2e::resetFlushTally();
    const std::uint64_t strayBefore = flushesOnKeptOffThreads();

    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(importActivityAtHub());
    ASSERT_NO_FATAL_FAILURE(loadMapFromFile(picture));
    // A periodic save, as it falls due on the window's own timers.
    const int saves = fieldScreen()->controller().sessionSaves();
    ASSERT_TRUE(waitFor([&] { return fieldScreen()->controller().sessionSaves() > saves; }))
        << "no periodic save";
    ASSERT_NO_FATAL_FAILURE(exitField());
    EXPECT_EQ(savedSessionOnDisk()["rawGpsPoints"].size(), 30u);

    ASSERT_NO_FATAL_FAILURE(restoreAtHub(package));
    ASSERT_NO_FATAL_FAILURE(continueSession());
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    endRun();

    const e2e::FlushTally tally = e2e::flushTally();
    std::string files;
    for (const std::string& f : tally.mainThreadFiles) {
        files += "\n  " + f;
    }
    EXPECT_EQ(tally.mainThread, 0u) << "flushed on the window's thread:" << files;
    EXPECT_EQ(flushesOnKeptOffThreads(), strayBefore);
    // The run's writes reached the disk, on the flush line.
    EXPECT_GT(tally.otherThreads, 0u);
    EXPECT_EQ(savedSessionOnDisk()["scenario"]["id"], "S02");
    // The package's progress is in the settings file, and its note beside the set has gone.
    QtPreferencesStore onDisk(preferences().fileName());
    const std::optional<ScenarioProgress> progress = ScenarioPrefs(onDisk).loadProgress();
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->scenarioId, "S02");
    EXPECT_FALSE(fs::exists(localMapFolder() / "set_progress.json"));
}

// A write the window's thread handed over already counts as done there; when the disk refuses it
// on the flush line (here the settings file, which a folder now stands in the way of), the user
// hears of it on the screen shown, in its language, as of a save that failed at once.
TEST_F(WindowFlushTest, AWriteTheDiskRefusesOnTheFlushLineIsToldOnTheScreenShown) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const fs::path settings = preferences().fileName().toStdString();
    {
        FlushLineHold hold;
        QWidget* settingsButton = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (settingsButton = find(QStringLiteral("hubSettingsButton"))); }));
        click(settingsButton);
        QPushButton* russian = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (russian = find<QPushButton>(QStringLiteral("langRu"))); }));
        click(russian);
        ASSERT_TRUE(waitFor([&] {
            auto* english = find<QPushButton>(QStringLiteral("langEn"));
            return english != nullptr && english->isEnabled();
        }));
        std::error_code ec;
        fs::remove(settings, ec);
        fs::create_directories(settings / "in the way");
    }
    waitForFileWrites();
    // A folder in the file's place is no cause the screen has words of its own for: the system's
    // are told.
    const QString told = QStringLiteral("Не сохранено: Cannot write the settings file ") +
                         QString::fromStdString(settings.string()) + QStringLiteral(": ") +
                         QString::fromUtf8(std::strerror(EISDIR));
    EXPECT_TRUE(waitFor([&] { return messages().contains(told); }))
        << "not told: " << told.toStdString() << "; messages: " << shown();
    shot(QStringLiteral("flush_failure_told_ru"));
    fs::remove_all(settings);
}

// The disk refusing the set of a map picked from a file, on the flush line: the field screen says
// so in its language, keeps showing the new map, and Exit's save writes the whole set, its map
// with it, as the pick would have without the refusal.
int refuseMapFlush(AtomicWriteFault point, const fs::path& target) {
    const std::string name = target.filename().string();
    const bool map = name == "map_image.jpg" || name == ".map_image.jpg.next";
    return point == AtomicWriteFault::flush && map ? EIO : 0;
}

class MapSetRefusedTest : public WindowFlushTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MapSetRefusedTest, IsToldAndExitSavesItWhole) {
    const bool russian = GetParam();
    {
        const fs::path mapA = root() / "pictures" / "a.jpg";
        const fs::path mapB = root() / "pictures" / "b.jpg";
        drawMapJpeg(mapA);
        QImage b(1000, 700, QImage::Format_RGB32);
        b.fill(QColor(0xE8, 0xF0, 0xD8));
        ASSERT_TRUE(b.save(QString::fromStdString(mapB.string()), "JPG"));
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NO_FATAL_FAILURE(importActivityAtHub());
        ASSERT_NO_FATAL_FAILURE(loadMapFromFile(mapA));
        if (russian) {
            ASSERT_NO_FATAL_FAILURE(setFieldLanguage(QStringLiteral("ru")));
        }
        // The loaded map moves the run on to the course; the map cube is one step back.
        ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP02"); }))
            << cubeShown().toStdString();
        click(barCell(QStringLiteral("back")));
        ASSERT_TRUE(waitFor([&] { return toolCell(QStringLiteral("File")) != nullptr; }))
            << cubeShown().toStdString();
        setAtomicWriteFaultHook(&refuseMapFlush);
        const qsizetype from = messages().size();
        click(toolCell(QStringLiteral("File")));
        answerFileDialog(mapB);
        const QString told =
            russian ? QString::fromUtf8("Сессия не сохранена: ошибка ввода-вывода диска")
                    : QStringLiteral("Session not saved: Cannot flush ");
        EXPECT_TRUE(waitFor([&] {
            for (qsizetype i = from; i < messages().size(); ++i) {
                if (messages()[i].startsWith(told)) {
                    return true;
                }
            }
            return false;
        })) << "not told: "
            << told.toStdString() << "; messages: " << shown();
        setAtomicWriteFaultHook(nullptr);
        shot(russian ? QStringLiteral("map_set_refused_ru") : QStringLiteral("map_set_refused_en"));
        EXPECT_EQ(fieldScreen()->controller().session().map.imageWidthPx, 1000)
            << "the map shown went with the refused set";

        ASSERT_NO_FATAL_FAILURE(exitField());
        ui_test::filesSettle();
        const Json saved = savedSessionOnDisk();
        EXPECT_EQ(saved["map"]["imageWidthPx"], 1000);
        EXPECT_EQ(saved["rawGpsPoints"].size(), 30u);
        EXPECT_TRUE(readFileBytes(localMapFolder() / "map_image.jpg") == readFileBytes(mapB))
            << "the map on disk is not the one shown";
        ASSERT_NO_FATAL_FAILURE(closeWindow());
        endRun();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MapSetRefusedTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Russian" : "English";
                         });

}  // namespace
}  // namespace korvalt
