// Files too large for what they hold, picked at the hub: the refusal is told in megabytes in the
// language of the screen that shows it, never as a count of bytes, and nothing is written.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "activity_files/api/activity_files_facade.h"
#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/e2e/message_line_watch.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/busy_cover.h"
#include "app/views/message_bar.h"
#include "base/atomic_file_writer.h"
#include "base/seams/file_dialogs.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/zip_archive.h"
#include "core/tests/zip_test_support.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
using e2e::MessageLineWatch;
namespace fs = std::filesystem;

// A package whose session is a whole object followed by blanks, one byte more than a session
// may take: only its size is wrong. It deflates to a few dozen kilobytes.
std::string packageOverTheSessionBound() {
    std::string session = "{}";
    session.resize(KvtSessionLimits::kMaxSessionBytes + 1, ' ');
    const ZipEntryToWrite entries[] = {{"session.json", session, 1}};
    return writeZipArchive(entries);
}

class SizeRefusalWindow : public E2eWindow {
  protected:
    void TearDown() override {
        EXPECT_EQ(server().requests().size(), 0u);
        EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
    }

    fs::path writeInput(const std::string& name, const std::string& bytes) {
        const fs::path file = root() / "exchange" / name;
        writeFileAtomically(file, bytes);
        return file;
    }

    // The exchange sheet's import with `file` picked in the real dialog.
    void pick(const fs::path& file) {
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(file);
    }

    MessageBar* messageLine() const {
        return window().findChild<MessageBar*>(QStringLiteral("messageBar"));
    }

    // The message line showed `said` whole, and it holds no count of bytes: no number of four
    // digits or more but a size in megabytes.
    static void expectShownWhole(const MessageLineWatch& watch, const QString& said) {
        ASSERT_EQ(watch.said, said);
        EXPECT_FALSE(
            said.contains(QRegularExpression(QString::fromUtf8("\\d{4,}(?![\\d,.]| (MB|МБ))"))))
            << "a byte count";
        EXPECT_TRUE(watch.line.contains(said)) << watch.line.toStdString();
        EXPECT_TRUE(watch.whole) << "the message is cut";
        EXPECT_GE(watch.geometry.left(), 0);
        EXPECT_LE(watch.geometry.right(), watch.hostWidth);
    }
};

// A package whose entry `name` declares 0xFFFFFFFF bytes, the ZIP64 marker, in its headers
// without the ZIP64 field that would hold its size: the archive library refuses the whole
// archive for it.
std::string packageDeclaringTheZip64Marker(const char* name) {
    const std::string session = "{}";
    const std::string map = "\xFF\xD8 not read";
    const ZipEntryToWrite entries[] = {{"session.json", session, 1}, {"map_image.jpg", map, 1}};
    return testing::declareSizeInZip(writeZipArchive(entries), name, 0xFFFFFFFFu);
}

struct HubRefusalLanguage {
    const char* name;
    const char* code;
    std::string (*package)();
    const char* refusal;
};

class HubSizeRefusalTest : public SizeRefusalWindow,
                           public ::testing::WithParamInterface<HubRefusalLanguage> {};

// A package over the session's bound picked at the hub, or one whose session or map declares a
// size no entry can have: refused in the hub's language, and the hub stays with nothing written.
TEST_P(HubSizeRefusalTest, APackageOverAnEntrysBoundIsRefusedInTheHubsLanguage) {
    ASSERT_TRUE(preferences().setString("scenario_help_lang", GetParam().code));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    window().resize(1280, 690);
    const fs::path file = writeInput("big.kvt", GetParam().package());
    const auto before = hashesUnderRoot();
    const QString refusal = QString::fromUtf8(GetParam().refusal);
    ASSERT_NE(messageLine(), nullptr);
    MessageLineWatch watch(*messageLine(), [&](const QString& m) { return m == refusal; });

    pick(file);
    ASSERT_TRUE(waitFor([&] { return watch.said.has_value(); }, 300'000)) << shown();
    ASSERT_NO_FATAL_FAILURE(expectShownWhole(watch, refusal));
    EXPECT_TRUE(hubShown());
    EXPECT_EQ(hashesUnderRoot(), before);
    shot(QStringLiteral("size_refusal_hub_") + QString::fromLatin1(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    Packages, HubSizeRefusalTest,
    ::testing::Values(
        HubRefusalLanguage{"en", "en", packageOverTheSessionBound,
                           "Import refused: the session in the package takes 64.1 MB, more than "
                           "the 64 MB a package can carry."},
        HubRefusalLanguage{
            "ru", "ru", packageOverTheSessionBound,
            "Импорт отклонён: сессия в пакете занимает 64,1 МБ, а пакет вмещает сессию не больше "
            "64 МБ."},
        HubRefusalLanguage{"en_zip64_session", "en",
                           [] { return packageDeclaringTheZip64Marker("session.json"); },
                           "Import refused: the session in the package takes 4096.0 MB, more than "
                           "the 64 MB a package can carry."},
        HubRefusalLanguage{"ru_zip64_session", "ru",
                           [] { return packageDeclaringTheZip64Marker("session.json"); },
                           "Импорт отклонён: сессия в пакете занимает 4096,0 МБ, а пакет вмещает "
                           "сессию не больше 64 МБ."},
        HubRefusalLanguage{"en_zip64_map", "en",
                           [] { return packageDeclaringTheZip64Marker("map_image.jpg"); },
                           "Import refused: the map in the package takes 4096.0 MB, more than the "
                           "256 MB a package can carry."},
        HubRefusalLanguage{"ru_zip64_map", "ru",
                           [] { return packageDeclaringTheZip64Marker("map_image.jpg"); },
                           "Импорт отклонён: карта в пакете занимает 4096,0 МБ, а пакет вмещает "
                           "карту не больше 256 МБ."}),
    [](const auto& info) { return std::string(info.param.name); });

class FieldSizeRefusalTest : public SizeRefusalWindow {};

// Files the hub hands to the field screen, which speaks the system's language (English in these
// runs): a package under a name of no known kind whose session passes its bound inside. An
// activity file over the payload bound is refused by its size at the hub (below).
TEST_F(FieldSizeRefusalTest, TheFieldScreensImportTellsItsSizeRefusalsInMegabytes) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    window().resize(1280, 690);
    const fs::path file = writeInput("big.pkg", packageOverTheSessionBound());
    const QString refusal = QStringLiteral(
        "Import refused: the session in the package takes 64.1 MB, more than the 64 MB a package "
        "can carry.");
    ASSERT_NE(messageLine(), nullptr);
    MessageLineWatch watch(*messageLine(), [&](const QString& m) { return m == refusal; });
    pick(file);
    ASSERT_TRUE(waitFor([&] { return watch.said.has_value(); }, 300'000)) << shown();
    ASSERT_TRUE(fieldScreen() != nullptr);
    ASSERT_NO_FATAL_FAILURE(expectShownWhole(watch, refusal));
    shot(QStringLiteral("size_refusal_field_big.pkg"));
}

// Counts the times a busy cover is shown anywhere in the window.
class CoverShows : public QObject {
  public:
    CoverShows() { QApplication::instance()->installEventFilter(this); }
    ~CoverShows() override { QApplication::instance()->removeEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<BusyCover*>(watched) != nullptr) {
            ++count;
        }
        return false;
    }
};

struct UnreadRefusal {
    const char* lang;
    const char* name;
    std::uintmax_t size;
    const char* refusal;
};

class HubUnreadRefusalTest : public SizeRefusalWindow,
                             public ::testing::WithParamInterface<UnreadRefusal> {};

// A file picked at the hub larger than what it would be read as is refused by its size alone,
// at once, in the hub's language: the dialog hands it over unread, no cover shows, nothing is
// written. The file is sparse and all zeros: read, it would fail as no archive (or no activity).
TEST_P(HubUnreadRefusalTest, AFileOverWhatItIsReadAsIsRefusedWithoutBeingRead) {
    ASSERT_TRUE(preferences().setString("scenario_help_lang", GetParam().lang));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    window().resize(1280, 690);
    // Outside the folders the window writes, whose files the test hashes.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const fs::path file = fs::path(outside.path().toStdString()) / GetParam().name;
    writeFileAtomically(file, "");
    ui_test::filesSettle();
    fs::resize_file(file, GetParam().size);
    const auto before = hashesUnderRoot();
    const QString refusal = QString::fromUtf8(GetParam().refusal);
    ASSERT_NE(messageLine(), nullptr);
    MessageLineWatch watch(*messageLine(), [&](const QString& m) { return m == refusal; });
    CoverShows covers;

    pick(file);
    // The refusal is shown as the dialog closes, in the turn that took the answer.
    EXPECT_TRUE(watch.said.has_value()) << shown();
    ASSERT_TRUE(waitFor([&] { return watch.said.has_value(); }, 30'000)) << shown();
    ASSERT_NO_FATAL_FAILURE(expectShownWhole(watch, refusal));
    EXPECT_EQ(covers.count, 0) << "the file was read under the cover";
    EXPECT_TRUE(hubShown());
    EXPECT_EQ(fieldScreen(), nullptr);
    EXPECT_EQ(hashesUnderRoot(), before);
    shot(QStringLiteral("size_refusal_unread_") + QString::fromLatin1(GetParam().lang) +
         QStringLiteral("_") + QString::fromUtf8(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    Files, HubUnreadRefusalTest,
    ::testing::Values(
        UnreadRefusal{"en", "big.kvt", std::uintmax_t{419} << 20,
                      "Import refused: big.kvt takes 419 MB, more than the 321 MB a package may "
                      "take."},
        UnreadRefusal{"ru", "big.kvt", std::uintmax_t{419} << 20,
                      "Импорт отклонён: big.kvt занимает 419 МБ, а пакет может занимать не больше "
                      "321 МБ."},
        // Over what the dialog hands over, too: told with the bound of a package, not the
        // dialog's.
        UnreadRefusal{"en", "huge.kvt", std::uintmax_t{600} << 20,
                      "Import refused: huge.kvt takes 600 MB, more than the 321 MB a package may "
                      "take."},
        UnreadRefusal{"ru", "huge.kvt", std::uintmax_t{600} << 20,
                      "Импорт отклонён: huge.kvt занимает 600 МБ, а пакет может занимать не больше "
                      "321 МБ."},
        UnreadRefusal{"en", "big.pkg", std::uintmax_t{400} << 20,
                      "Import refused: big.pkg takes 400 MB, more than the 321 MB a package may "
                      "take."},
        UnreadRefusal{"en", "long.gpx", ActivityFiles::maxPayloadBytes + (1u << 20) / 10,
                      "Import refused: the file takes 64.1 MB, more than the 64 MB an activity "
                      "file may take. Export a shorter part of the activity, or split the file, "
                      "and load that instead."}),
    [](const auto& info) {
        std::string name = std::string(info.param.lang) + "_" + info.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

struct MapRefusalLanguage {
    const char* code;
    const char* huge;  // a file over what the dialog hands over
    const char* scan;  // a file under that, over what a map may take
};

class FieldMapRefusalTest : public SizeRefusalWindow,
                            public ::testing::WithParamInterface<MapRefusalLanguage> {};

// A map file over what a picked file may take, chosen with the map cube's File in the real
// dialog: refused by its size before a byte is read, told in megabytes with the file's name and
// the bound of a map (the dialog's own bound is not what the file was picked for), and the cube
// stays without a map. The file is sparse: it takes no disk.
// So is a map file under that bound but over the 256 MB a package carries as its map: loaded,
// its session could never be exported, uploaded or autosaved.
TEST_P(FieldMapRefusalTest, AMapFileTooLargeToOpenIsRefusedInMegabytes) {
    // Outside the folders the window writes, whose files the test hashes.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const fs::path huge = fs::path(outside.path().toStdString()) / "huge map.jpg";
    writeFileAtomically(huge, "\xFF\xD8");
    ui_test::filesSettle();
    fs::resize_file(huge, kMaxPickedFileBytes + (std::uintmax_t{100} << 20));
    const fs::path scan = fs::path(outside.path().toStdString()) / "scan.jpg";
    writeFileAtomically(scan, "\xFF\xD8");
    ui_test::filesSettle();
    fs::resize_file(scan, std::uintmax_t{300} << 20);
    const struct {
        const fs::path* file;
        const char* refusal;
    } cases[] = {{&huge, GetParam().huge}, {&scan, GetParam().scan}};
    ASSERT_NO_FATAL_FAILURE(openWindow());
    window().resize(1280, 690);
    intent("constructor");
    startTile(QStringLiteral("cubeTile_CP11"), QStringLiteral("CP11"));
    QWidget* file = nullptr;
    ASSERT_TRUE(waitFor([&] { return (file = toolCell(QStringLiteral("File"))) != nullptr; }))
        << shown();
    const QString lang = QString::fromLatin1(GetParam().code);
    ASSERT_NO_FATAL_FAILURE(setFieldLanguage(lang));
    ASSERT_TRUE(waitFor([&] { return (file = toolCell(QStringLiteral("File"))) != nullptr; }));
    const auto before = hashesUnderRoot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        const QString refusal = QString::fromUtf8(c.refusal);
        ASSERT_NE(messageLine(), nullptr);
        MessageLineWatch watch(*messageLine(), [&](const QString& m) { return m == refusal; });
        click(file);
        answerFileDialog(*c.file);
        ASSERT_TRUE(waitFor([&] { return watch.said.has_value(); }, 30'000)) << shown();
        ASSERT_NO_FATAL_FAILURE(expectShownWhole(watch, refusal));
        ASSERT_NE(fieldScreen(), nullptr);
        EXPECT_FALSE(fieldScreen()->controller().session().map.image.has_value());
        ASSERT_NE(file = toolCell(QStringLiteral("File")), nullptr);
        EXPECT_EQ(hashesUnderRoot(), before);
        shot(QStringLiteral("size_refusal_map_file_") + lang + QStringLiteral("_") +
             QString::fromStdString(c.file->stem().string()).replace(' ', '_'));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, FieldMapRefusalTest,
    ::testing::Values(
        MapRefusalLanguage{
            "en", "Map not loaded: huge map.jpg takes 612 MB, more than the 256 MB a map may take.",
            "Map not loaded: scan.jpg takes 300 MB, more than the 256 MB a map may take."},
        MapRefusalLanguage{"ru",
                           "Карта не загружена: huge map.jpg занимает 612 МБ, а карта может "
                           "занимать не больше 256 МБ.",
                           "Карта не загружена: scan.jpg занимает 300 МБ, а карта может занимать "
                           "не больше 256 МБ."}),
    [](const auto& info) { return std::string(info.param.code); });

}  // namespace
}  // namespace korvalt
