// Broken files met through the real window: a cut or damaged picture never replaces the map,
// and a broken activity file shows its own message ahead of the notice that no map came.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/message_bar.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "core/import/activity_import.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

const QString kNoMapNotice = QStringLiteral("Import did not load a map");

std::string brokenSha256(const fs::path& file) {
    return QCryptographicHash::hash(QByteArray::fromStdString(readFileBytes(file).value_or("")),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// What the program's activity import says of `bytes`.
std::string brokenActivityError(const std::string& bytes) {
    const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    try {
        importGpxOrFit(span, detectActivityImportFormat(span));
    } catch (const ActivityImportException& e) {
        return e.displayText();
    }
    return {};
}

class BrokenFilesTest : public E2eWindow {
  protected:
    void importAtHub(const fs::path& file) {
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(file);
    }

    fs::path writeInput(const std::string& name, const std::string& bytes) {
        const fs::path file = root() / "pictures" / name;
        writeFileAtomically(file, bytes);
        return file;
    }

    // The first message shown from `from` on that starts with `prefix`, waited for.
    QString messageStarting(const QString& prefix, qsizetype from) {
        QString found;
        waitFor([&] {
            for (qsizetype i = from; i < messages().size(); ++i) {
                if (messages()[i].startsWith(prefix)) {
                    found = messages()[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    QString messageLine() const {
        const auto* bar = window().findChild<MessageBar*>(QStringLiteral("messageBar"));
        return bar != nullptr ? bar->message() : QString();
    }
};

// A truncated, an empty and an untimed GPX picked at the hub: the field screen shows the
// import's own failure, and the notice that no map came follows it on the message line instead of
// replacing it.
TEST_F(BrokenFilesTest, ABrokenActivityFileShowsItsOwnMessageAheadOfTheNoMapNotice) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const std::string gpx =
        readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "e2e" / "tiny.gpx").value_or("");
    ASSERT_FALSE(gpx.empty());
    // The same track with every time taken out: read whole, it is refused for what it lacks.
    std::string untimed = gpx;
    for (std::size_t at = untimed.find("<time>"); at != std::string::npos;
         at = untimed.find("<time>", at)) {
        untimed.erase(at, untimed.find("</time>", at) + 7 - at);
    }
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut.gpx", gpx.substr(0, gpx.size() / 2)},
        {"empty.gpx", ""},
        {"untimed.gpx", untimed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = brokenActivityError(c.bytes);
        ASSERT_FALSE(expected.empty()) << "the reader takes the file";
        if (std::string_view(c.name) == "untimed.gpx") {
            EXPECT_NE(expected.find("no timed track points"), std::string::npos) << expected;
        }
        const qsizetype from = messages().size();
        importAtHub(writeInput(c.name, c.bytes));
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; })) << shown();
        ASSERT_TRUE(waitForMessage(kNoMapNotice, from)) << shown();
        const qsizetype failure = messages().indexOf(QString::fromStdString(expected), from);
        ASSERT_GE(failure, from) << shown();
        EXPECT_LT(failure, messages().indexOf(kNoMapNotice, from));
        // What the user reads now: the failure, and the notice under it.
        EXPECT_EQ(messageLine().toStdString(), expected + "\n" + kNoMapNotice.toStdString());
        shot(QStringLiteral("broken_activity_") + QString::fromUtf8(c.name).replace('.', '_'));
        click(find(QStringLiteral("exitCell")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    }
}

// A saved session with a map and a course; pictures that are cut or damaged, picked as the new
// map in the field screen: each is refused naming the file and the reason, and the map, its
// saved file and the course stay as they were. The same picture inside a package is refused at
// the hub and changes no file.
TEST_F(BrokenFilesTest, ACutOrDamagedPictureNeverReplacesTheMap) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    Json json = Json::parse(
        readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
            .value_or("null"));
    json["scenario"]["id"] = "S04";
    json["scenario"]["progress"]["scenarioId"] = "S04";
    json["scenario"]["progress"]["completedCubes"] = Json::array();
    json["scenario"]["progress"]["selectedCubeId"] = nullptr;
    const fs::path map = root() / "pictures" / "map.jpg";
    drawMapJpeg(map);
    const std::string jpeg = readFileBytes(map).value_or("");
    const fs::path saved =
        writeInput("saved.kvt", KvtExchange::pack(jpeg, KvtSnapshot::fromJson(json)));
    importAtHub(saved);
    ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 S04"))) << shown();

    QByteArray pngBytes;
    {
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        QImage(QString::fromStdString(map.string())).save(&buffer, "PNG");
    }
    const std::string png = pngBytes.toStdString();
    std::string badCrc = png;
    const std::size_t idat = badCrc.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    badCrc[idat + 40] = static_cast<char>(badCrc[idat + 40] ^ 0x20);
    // Whole in structure, but a restart marker no restart interval asks for stands in the middle
    // of the picture data: the decoder meets data it cannot decode.
    std::string corrupt = jpeg;
    std::size_t inScan = corrupt.size() / 2;
    while (static_cast<unsigned char>(corrupt[inScan - 1]) == 0xFF) {
        ++inScan;
    }
    corrupt[inScan] = '\xFF';
    corrupt[inScan + 1] = '\xD3';
    // A cut file fails the walk over its structure, and corrupt data the decoding: each with its
    // own reason.
    const char* const cutShort = "The image cannot be read: the file ends early";
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"half.jpg", jpeg.substr(0, jpeg.size() / 2), cutShort},
        {"last-byte-cut.jpg", jpeg.substr(0, jpeg.size() - 1), cutShort},
        {"corrupt-data.jpg", corrupt, "The image cannot be read: it is damaged (Corrupt JPEG data"},
        {"half.png", png.substr(0, png.size() / 2), cutShort},
        {"last-byte-cut.png", png.substr(0, png.size() - 1), cutShort},
        {"broken-crc.png", badCrc, "checksum of its IDAT chunk is wrong"},
        {"notes.png", "Bring a compass and a whistle.\n", "not a JPEG or PNG"},
        {"empty.jpg", "", "empty"},
    };

    // The package with the cut picture, restored at the hub: refused before any file changes.
    {
        const auto before = hashesUnderRoot();
        const qsizetype from = messages().size();
        importAtHub(writeInput("cut-map.kvt",
                               KvtExchange::pack(cases[0].bytes, KvtSnapshot::fromJson(json))));
        if (waitFor([&] { return find(QStringLiteral("dialog")) != nullptr; }, 2000)) {
            click(ui_test::findByName<QPushButton>(find(QStringLiteral("dialog")),
                                                   QStringLiteral("okButton")));
        }
        const QString refused =
            messageStarting(QStringLiteral("Import: map_image.jpg in the package: "), from);
        EXPECT_TRUE(refused.contains(QStringLiteral("The image cannot be read"))) << shown();
        shot(QStringLiteral("broken_picture_package"));
        auto after = hashesUnderRoot();
        after.erase("pictures/cut-map.kvt");
        EXPECT_EQ(after, before);
    }

    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("continueCard")) != nullptr; }))
        << shown();
    click(find<QPushButton>(QStringLiteral("continueCard")));
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; })) << shown();
    // On to the map cube, whose row offers File.
    for (int step = 0; step < 6 && toolCell(QStringLiteral("File")) == nullptr; ++step) {
        shot(QStringLiteral("broken_picture_step_%1").arg(step));
        ASSERT_NE(find(QStringLiteral("nextCell")), nullptr) << shown();
        click(find(QStringLiteral("nextCell")));
        waitFor([&] { return toolCell(QStringLiteral("File")) != nullptr; }, 1000);
    }
    ASSERT_NE(toolCell(QStringLiteral("File")), nullptr) << shown();
    const FieldController& field = fieldScreen()->controller();
    const fs::path mapFile = localMapFolder() / "map_image.jpg";
    const std::string mapHash = brokenSha256(mapFile);
    const auto courseOf = [&] {
        const Json snapshot = field.captureKvtSnapshot().toJson();
        return Json::array({snapshot["start"], snapshot["finish"], snapshot["controls"],
                            snapshot["course"], snapshot["landmarks"], snapshot["modes"]})
            .dump();
    };
    const std::string course = courseOf();
    ASSERT_TRUE(field.session().map.image.has_value());
    const int width = field.session().map.imageWidthPx;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype from = messages().size();
        click(toolCell(QStringLiteral("File")));
        answerFileDialog(writeInput(c.name, c.bytes));
        const QString prefix =
            QStringLiteral("Map not loaded: ") + QString::fromUtf8(c.name) + QStringLiteral(": ");
        const QString refused = messageStarting(prefix, from);
        ASSERT_FALSE(refused.isEmpty()) << shown();
        EXPECT_TRUE(refused.contains(QString::fromUtf8(c.reason))) << refused.toStdString();
        EXPECT_TRUE(messageLine().contains(refused));
        EXPECT_EQ(brokenSha256(mapFile), mapHash);
        EXPECT_EQ(courseOf(), course);
        EXPECT_EQ(field.session().map.imageWidthPx, width);
    }
    shot(QStringLiteral("broken_picture_refused"));

    // The largest picture a map may be: one pixel more on its long side is refused, and exactly
    // 16384 pixels opens.
    const auto strip = [&](int width) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage image(width, 48, QImage::Format_RGB32);
        image.fill(QColor(0xE8, 0xF0, 0xD8));
        image.save(&buffer, "PNG");
        return bytes.toStdString();
    };
    qsizetype from = messages().size();
    click(toolCell(QStringLiteral("File")));
    answerFileDialog(writeInput("wide-16385.png", strip(16385)));
    const QString tooWide =
        messageStarting(QStringLiteral("Map not loaded: wide-16385.png: "), from);
    EXPECT_TRUE(tooWide.endsWith(QStringLiteral("Map image too large (max 16384 px a side)")))
        << shown();
    EXPECT_EQ(field.session().map.imageWidthPx, width);
    from = messages().size();
    click(toolCell(QStringLiteral("File")));
    answerFileDialog(writeInput("wide-16384.png", strip(16384)));
    EXPECT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    EXPECT_EQ(field.session().map.imageWidthPx, 16384);
    EXPECT_EQ(field.session().map.imageHeightPx, 48);
    shot(QStringLiteral("broken_picture_widest_map"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
