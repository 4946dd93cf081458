// A setting changed at the hub whose write the disk refuses on the flush line, as a user meets it:
// the message bar says so once, naming the disk's cause in the screen's language; the hub goes on
// with the setting as chosen, the settings file keeps what it held, and once the disk takes
// writes the next change of any setting writes the refused one with it, so the next start has it.
// A settings file made read-only refuses the change at once: told so at the click, the hub going
// on with the choice for the run, and the next start reading what the file kept.

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <ostream>
#include <string>

#include "app/services/hub_catalog_prefs.h"
#include "app/services/qt/qt_preferences_store.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

struct SettingsRefusal {
    const char* name;
    bool russian;
    AtomicWriteFault point;
    int code;
    // The message, whole in Russian; in English the settings file and the system's words follow.
    const char* told;
};

void PrintTo(const SettingsRefusal& row, std::ostream* os) {
    *os << row.name;
}

SettingsRefusal planted;

int refuseTheSettingsFile(AtomicWriteFault point, const fs::path& target) {
    return point == planted.point && target.filename() == "korvalt.ini" ? planted.code : 0;
}

class SettingsRefusedTest : public E2eWindow,
                            public ::testing::WithParamInterface<SettingsRefusal> {
  protected:
    ~SettingsRefusedTest() override { setAtomicWriteFaultHook(nullptr); }

    QPushButton* sheetButton(const QString& name) {
        QPushButton* button = nullptr;
        if (find(QStringLiteral("hubSettingsSheet")) == nullptr) {
            click(find(QStringLiteral("hubSettingsButton")));
        }
        EXPECT_TRUE(waitFor([&] {
            button = find<QPushButton>(name);
            return button != nullptr && button->isEnabled();
        })) << name.toStdString();
        return button;
    }

    // The hub's language, chosen in its settings sheet, and written.
    void chooseLanguage(bool russian) {
        click(sheetButton(russian ? QStringLiteral("langRu") : QStringLiteral("langEn")));
        ASSERT_TRUE(waitFor([&] {
            QPushButton* other =
                find<QPushButton>(russian ? QStringLiteral("langEn") : QStringLiteral("langRu"));
            return other != nullptr && other->isEnabled() && !other->isChecked();
        }));
        waitForFileWrites();
    }

    HubCatalogMode onDisk() {
        return loadHubCatalogMode(QtPreferencesStore(preferences().fileName()));
    }
};

TEST_P(SettingsRefusedTest, IsToldOnceAndWrittenWithTheNextChange) {
    planted = GetParam();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(chooseLanguage(planted.russian));
    ASSERT_EQ(onDisk(), HubCatalogMode::chain);

    setAtomicWriteFaultHook(&refuseTheSettingsFile);
    const qsizetype from = messages().size();
    click(sheetButton(QStringLiteral("catalogCubes")));
    waitForFileWrites();
    const QString told = planted.russian ? QString::fromUtf8(planted.told)
                                         : QString::fromUtf8(planted.told) +
                                               preferences().fileName() + QStringLiteral(": ") +
                                               QString::fromUtf8(std::strerror(planted.code));
    ASSERT_TRUE(waitForMessage(told, from))
        << "not told: " << told.toStdString() << "; messages: " << shown();
    shot(QStringLiteral("settings_refused_") + QString::fromLatin1(planted.name));
    // Told once; the hub goes on with the setting chosen, which the settings file does not hold.
    EXPECT_EQ(messages().mid(from).count(told), 1) << shown();
    EXPECT_TRUE(sheetButton(QStringLiteral("catalogCubes"))->isChecked());
    EXPECT_EQ(loadHubCatalogMode(preferences()), HubCatalogMode::cubeBrowser);
    EXPECT_EQ(onDisk(), HubCatalogMode::chain) << "the file took what the disk refused";

    // The disk takes writes again: the next change, the language, writes the refused one too.
    setAtomicWriteFaultHook(nullptr);
    ASSERT_NO_FATAL_FAILURE(chooseLanguage(!planted.russian));
    EXPECT_EQ(onDisk(), HubCatalogMode::cubeBrowser);
    EXPECT_EQ(messages().mid(from).count(told), 1) << shown();

    // The next start lists single cubes, in the language chosen last.
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    endRun();
    ASSERT_NO_FATAL_FAILURE(startNextRun());
    EXPECT_TRUE(sheetButton(QStringLiteral("catalogCubes"))->isChecked());
    EXPECT_TRUE(sheetButton(planted.russian ? QStringLiteral("langEn") : QStringLiteral("langRu"))
                    ->isChecked());
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    endRun();
}

class ReadOnlySettingsTest : public SettingsRefusedTest {};

TEST_P(ReadOnlySettingsTest, IsToldAtTheClickAndTheNextStartReadsTheFile) {
    const bool russian = GetParam().russian;
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(chooseLanguage(russian));
    const fs::path ini = preferences().fileName().toStdString();
    const QByteArray before = [&] {
        QFile file(preferences().fileName());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const qsizetype from = messages().size();
    click(sheetButton(QStringLiteral("catalogCubes")));
    const QString told = russian
                             ? QStringLiteral("Не сохранено: нет прав на запись в папку программы")
                             : QStringLiteral("Not saved: Cannot write the settings file ") +
                                   preferences().fileName() + QStringLiteral(": ") +
                                   QString::fromUtf8(std::strerror(EACCES));
    ASSERT_TRUE(waitForMessage(told, from))
        << "not told: " << told.toStdString() << "; messages: " << shown();
    ASSERT_TRUE(waitFor([&] {
        QPushButton* cubes = find<QPushButton>(QStringLiteral("catalogCubes"));
        return cubes != nullptr && cubes->isChecked();
    }));
    shot(QStringLiteral("settings_read_only_") + QString::fromLatin1(GetParam().name));
    waitForFileWrites();
    ui_test::settle();
    // Told once, by the click: nothing went to the flush line to be told again.
    EXPECT_EQ(messages().mid(from), QStringList{told}) << shown();
    EXPECT_EQ(loadHubCatalogMode(preferences()), HubCatalogMode::chain);
    QFile file(preferences().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the read-only file was written";

    // The next start, the file still read-only, lists chains, in the language the file holds.
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    endRun();
    ASSERT_NO_FATAL_FAILURE(startNextRun());
    EXPECT_TRUE(sheetButton(QStringLiteral("catalogChain"))->isChecked());
    EXPECT_TRUE(
        sheetButton(russian ? QStringLiteral("langRu") : QStringLiteral("langEn"))->isChecked());
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    endRun();
    fs::permissions(ini, fs::perms::owner_write, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ReadOnlySettingsTest,
    ::testing::Values(SettingsRefusal{"Russian", true, AtomicWriteFault::flush, EACCES, ""},
                      SettingsRefusal{"English", false, AtomicWriteFault::flush, EACCES, ""}),
    [](const ::testing::TestParamInfo<SettingsRefusal>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Refusals, SettingsRefusedTest,
    ::testing::Values(SettingsRefusal{"FlushEioRussian", true, AtomicWriteFault::flush, EIO,
                                      "Не сохранено: ошибка ввода-вывода диска"},
                      SettingsRefusal{"RenameEnospcEnglish", false, AtomicWriteFault::rename,
                                      ENOSPC, "Not saved: Cannot write the settings file "}),
    [](const ::testing::TestParamInfo<SettingsRefusal>& info) { return info.param.name; });

}  // namespace
}  // namespace korvalt
