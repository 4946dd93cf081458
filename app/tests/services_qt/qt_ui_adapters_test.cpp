#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "app/services/qt/image_file_check.h"
#include "app/services/qt/qt_file_dialogs.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/services/qt/qt_preferences_store.h"
#include "app/services/qt/qt_share.h"
#include "app/services/qt/qt_timers.h"
#include "app/services/qt/qt_url_launcher.h"
#include "app/services/settings_keys.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/seams/folders.h"

namespace korvalt {
namespace {

using ui_test::FileDialogDriver;

std::string encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

QImage filled(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(30, 120, 60));
    return image;
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    }
}

// A real small PNG whose header is rewritten to claim `width` × `height`, with a valid checksum,
// so that only the claimed size can stop it.
std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
    std::string png = encode(filled(3, 2), "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height.
    putBigEndian(png, 16, width);
    putBigEndian(png, 20, height);
    putBigEndian(png, 29, crc32(png.substr(12, 17)));
    return png;
}

TEST(QtImageDecoderTest, DecodesTheFirstFrameOfPngAndJpeg) {
    const QtImageDecoder decoder;
    const DecodedImage png = decoder.decode(encode(filled(3, 2), "PNG"));
    EXPECT_EQ(png.width, 3);
    EXPECT_EQ(png.height, 2);
    EXPECT_EQ(qtImage(png).pixel(2, 1), qRgb(30, 120, 60));

    const DecodedImage jpeg = decoder.decode(encode(filled(40, 30), "JPEG"));
    EXPECT_EQ(jpeg.width, 40);
    EXPECT_EQ(jpeg.height, 30);
    EXPECT_FALSE(qtImage(jpeg).isNull());

    const TempFolders folders;
    const std::filesystem::path file = folders.documents() / "map.png";
    writeFileAtomically(file, encode(filled(3, 2), "PNG"));
    const DecodedImage fromFile = decoder.decodeFile(file);
    EXPECT_EQ(qtImage(fromFile), qtImage(png));
}

TEST(QtImageDecoderTest, RefusesBrokenAndOversizedImagesWithAMessage) {
    const QtImageDecoder decoder;
    std::mt19937 random(5);
    std::string noise(4096, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    const std::string png = encode(filled(64, 64), "PNG");
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "empty"},
        {"random bytes", noise, "not a JPEG or PNG"},
        {"truncated PNG", png.substr(0, png.size() / 2), "cannot be read"},
        {"20000 x 20000 claimed", pngClaiming(20000, 20000), "too large"},
        {"a side of 16385", pngClaiming(16385, 1), "too large"},
    };
    // The same from a file, which the decoder reads as it decodes.
    const TempFolders folders;
    const std::filesystem::path file = folders.documents() / "picked";
    for (const Case& c : cases) {
        writeFileAtomically(file, c.bytes);
        for (const bool fromFile : {false, true}) {
            try {
                fromFile ? decoder.decodeFile(file) : decoder.decode(c.bytes);
                ADD_FAILURE() << c.what << " decoded" << (fromFile ? " from a file" : "");
            } catch (const ImageDecodeError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                    << c.what << (fromFile ? " from a file: " : ": ") << e.what();
            }
        }
    }
    EXPECT_THROW(decoder.decodeFile(folders.documents() / "missing.png"), IoError);
}

// A noisy JPEG, so that its compressed picture data is long, and where that data starts and ends.
struct ScannedJpeg {
    std::string bytes;
    std::size_t scanStart = 0;  // the first byte after the start-of-scan header
    std::size_t scanEnd = 0;    // the end-of-image marker
};

ScannedJpeg noisyJpeg() {
    QImage image(160, 120, QImage::Format_RGB32);
    std::mt19937 random(11);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(random() % 256, random() % 256, random() % 256));
        }
    }
    ScannedJpeg jpeg{encode(image, "JPEG")};
    const std::size_t sos = jpeg.bytes.find("\xFF\xDA");
    const std::size_t length = (static_cast<unsigned char>(jpeg.bytes[sos + 2]) << 8) |
                               static_cast<unsigned char>(jpeg.bytes[sos + 3]);
    jpeg.scanStart = sos + 2 + length;
    jpeg.scanEnd = jpeg.bytes.rfind("\xFF\xD9");
    return jpeg;
}

std::string decodeRefusal(const QtImageDecoder& decoder, const std::string& bytes) {
    try {
        decoder.decode(bytes);
    } catch (const ImageDecodeError& e) {
        return e.what();
    }
    return "<decoded>";
}

// Two checks guard a picture: the walk over its structure, which finds a file cut short before the
// decoder fills the rest with grey, and the decoder's own warnings, which find compressed data that
// does not decode. Each is held with its own reason.
TEST(QtImageDecoderTest, ACutJpegFailsTheStructureCheckAndCorruptDataTheDecoding) {
    const QtImageDecoder decoder;
    const ScannedJpeg jpeg = noisyJpeg();
    ASSERT_GT(jpeg.scanEnd, jpeg.scanStart + 1000);
    ASSERT_EQ(imageFileDamage(jpeg.bytes), std::nullopt);

    // Cut off inside its picture data.
    const std::string cut = jpeg.bytes.substr(0, (jpeg.scanStart + jpeg.scanEnd) / 2);
    EXPECT_EQ(imageFileDamage(cut), "the file ends early, its last part is missing");
    EXPECT_EQ(decodeRefusal(decoder, cut),
              "The image cannot be read: the file ends early, its last part is missing");

    // Whole in structure (a stray restart marker is a marker the walk passes over), but the data
    // does not decode.
    std::string corrupt = jpeg.bytes;
    std::size_t at = (jpeg.scanStart + jpeg.scanEnd) / 2;
    while (static_cast<unsigned char>(corrupt[at - 1]) == 0xFF) {
        ++at;
    }
    corrupt[at] = '\xFF';
    corrupt[at + 1] = '\xD3';
    EXPECT_EQ(imageFileDamage(corrupt), std::nullopt);
    const std::string refusal = decodeRefusal(decoder, corrupt);
    EXPECT_TRUE(refusal.starts_with("The image cannot be read: it is damaged (Corrupt JPEG data"))
        << refusal;
}

// The largest side allowed opens; one pixel more is refused from the header, before the pixels.
TEST(QtImageDecoderTest, ASideOf16384PixelsOpensAndOneMoreIsRefused) {
    const QtImageDecoder decoder;
    for (const auto& [width, height] :
         {std::pair{kMaxDecodedImageSide, 8}, std::pair{8, kMaxDecodedImageSide}}) {
        const DecodedImage image = decoder.decode(encode(filled(width, height), "PNG"));
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
    }
    EXPECT_EQ(decodeRefusal(decoder, encode(filled(kMaxDecodedImageSide + 1, 8), "PNG")),
              "The image is too large (16385 × 8 pixels; at most 16384 a side)");
}

// A folder of files for one test, removed afterwards.
class DialogFixture : public ::testing::Test {
  protected:
    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        const auto path = folders_.documents() / name;
        std::filesystem::create_directories(path.parent_path());
        writeFileAtomically(path, bytes);
        return path;
    }

    TempFolders folders_;
    MemoryPreferencesStore prefs_;
};

using QtFileDialogsTest = DialogFixture;

// The open dialog hands a file over unread, with its size: its bytes are read later, away from
// the window's thread, by whoever holds it to its bound.
TEST_F(QtFileDialogsTest, HandsOverAPickedFileUnreadWithItsSizeOrReportsACancel) {
    const auto picked = file("track.gpx", "<gpx/>");
    QtFileDialogs dialogs(prefs_, folders_);
    std::optional<FilePick> result;
    dialogs.openFile(folders_.documents(), [&](FilePick pick) { result = std::move(pick); });
    QFileDialog* dialog = FileDialogDriver::waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(std::filesystem::path(dialog->directory().absolutePath().toStdString()),
              folders_.documents());
    FileDialogDriver::accept(dialog, picked);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok()) << result->message;
    EXPECT_EQ(result->file.name, "track.gpx");
    EXPECT_TRUE(result->file.unread);
    EXPECT_TRUE(result->file.bytes.empty());
    EXPECT_EQ(result->file.size, 6u);
    EXPECT_EQ(readPickedBytes(result->file, 6, kPickedFilePart), "<gpx/>");
    EXPECT_THROW(readPickedBytes(result->file, 5, kPickedFilePart), SizeBoundError);

    result.reset();
    dialogs.openFile(std::nullopt, [&](FilePick pick) { result = std::move(pick); });
    FileDialogDriver::reject(FileDialogDriver::waitForDialog());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, FilePick::Status::cancelled);
}

TEST_F(QtFileDialogsTest, RefusesAFileOverTheLimitBeforeReadingIt) {
    const auto huge = folders_.documents() / "disk.img";
    std::filesystem::create_directories(huge.parent_path());
    { std::ofstream create(huge); }
    // Sparse: 513 MiB on paper, no blocks on disk; reading it would take the memory.
    std::filesystem::resize_file(huge, std::uintmax_t{513} * 1024 * 1024);

    QtFileDialogs dialogs(prefs_, folders_);
    std::optional<FilePick> result;
    dialogs.openFile(folders_.documents(), [&](FilePick pick) { result = std::move(pick); });
    FileDialogDriver::accept(FileDialogDriver::waitForDialog(), huge);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, FilePick::Status::failed);
    EXPECT_NE(result->message.find("larger than 512 MB"), std::string::npos) << result->message;
    EXPECT_TRUE(result->file.bytes.empty());
    // What a screen needs to tell it in its own language: the file, its size and the bound.
    ASSERT_TRUE(result->tooLarge);
    EXPECT_EQ(result->tooLarge->part(), kPickedFilePart);
    EXPECT_EQ(result->tooLarge->bytes(), std::uint64_t{513} * 1024 * 1024);
    EXPECT_EQ(result->tooLarge->bound(), kMaxPickedFileBytes);
    EXPECT_EQ(result->file.name, "disk.img");
}

TEST_F(QtFileDialogsTest, ACameraPhotoIsAJpegAtMost1600PixelsWide) {
    const auto photo = file("photo.png", encode(filled(4000, 3000), "PNG"));
    QtFileDialogs dialogs(prefs_, folders_);
    std::optional<FilePick> result;
    dialogs.pickImage(ImageSource::camera, [&](FilePick pick) { result = std::move(pick); });
    FileDialogDriver::accept(FileDialogDriver::waitForDialog(), photo);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok()) << result->message;
    EXPECT_EQ(result->file.name, "photo.jpg");
    const QByteArray bytes = QByteArray::fromStdString(result->file.bytes);
    QBuffer buffer(const_cast<QByteArray*>(&bytes));
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(1600, 1200));

    // An image wider than the decoder takes is refused with a message, not scaled.
    result.reset();
    const auto wide = file("wide.png", pngClaiming(20000, 100));
    dialogs.pickImage(ImageSource::camera, [&](FilePick pick) { result = std::move(pick); });
    FileDialogDriver::accept(FileDialogDriver::waitForDialog(), wide);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, FilePick::Status::failed);
    EXPECT_FALSE(result->message.empty());

    // A gallery image comes back as it is, unread, for the map loading to measure and read.
    result.reset();
    dialogs.pickImage(ImageSource::gallery, [&](FilePick pick) { result = std::move(pick); });
    FileDialogDriver::accept(FileDialogDriver::waitForDialog(), photo);
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->file.name, "photo.png");
    EXPECT_TRUE(result->file.unread);
    EXPECT_EQ(result->file.size, std::filesystem::file_size(photo));
    EXPECT_EQ(readPickedBytes(result->file, kMaxPickedFileBytes, kPickedFilePart),
              readFileBytes(photo));
}

std::filesystem::path openedIn(const QFileDialog* dialog) {
    return std::filesystem::path(dialog->directory().absolutePath().toStdU16String());
}

// Each kind of dialog opens where the last of its kind was answered, with the folders answered
// in its history, the last the newest, in a new dialog and in a new run over the same settings
// file; another kind keeps to its own folder; the folder a caller gives opens only a kind never
// answered yet; a folder since removed gives way to the kind's own. Through the real dialog,
// over the real settings file.
TEST_F(QtFileDialogsTest, EachKindOpensWhereTheLastOfItsKindWasAnsweredAcrossRuns) {
    const std::filesystem::path maps = folders_.root() / "maps";
    const std::filesystem::path moreMaps = folders_.root() / "more maps";
    const std::filesystem::path exchange = folders_.root() / "exchange";
    writeFileAtomically(maps / "forest.jpg", encode(filled(8, 8), "JPEG"));
    writeFileAtomically(moreMaps / "park.png", encode(filled(8, 8), "PNG"));
    writeFileAtomically(exchange / "run.kvt", "kvt");
    const std::string ini = (folders_.root() / "settings" / "korvalt.ini").string();
    const auto pickMap = [](QtFileDialogs& dialogs) {
        dialogs.pickImage(ImageSource::gallery, [](FilePick) {});
        return FileDialogDriver::waitForDialog();
    };
    const auto open = [](QtFileDialogs& dialogs, const std::filesystem::path& callers) {
        dialogs.openFile(callers, [](FilePick) {});
        return FileDialogDriver::waitForDialog();
    };
    {
        QtPreferencesStore store(QString::fromStdString(ini));
        QtFileDialogs dialogs(store, folders_);
        QFileDialog* dialog = pickMap(dialogs);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(openedIn(dialog), folders_.pictures());
        FileDialogDriver::accept(dialog, maps / "forest.jpg");
        dialog = pickMap(dialogs);
        EXPECT_EQ(openedIn(dialog), maps);
        EXPECT_EQ(FileDialogDriver::recentPlaces(dialog), std::vector{maps});
        FileDialogDriver::accept(dialog, moreMaps / "park.png");

        // A photo and an open dialog keep to their own folders; the folder the caller gives
        // opens an open dialog until one is answered, and no longer after that.
        dialogs.pickImage(ImageSource::camera, [](FilePick) {});
        dialog = FileDialogDriver::waitForDialog();
        EXPECT_EQ(openedIn(dialog), folders_.pictures());
        FileDialogDriver::reject(dialog);
        dialogs.openFile(std::nullopt, [](FilePick) {});
        dialog = FileDialogDriver::waitForDialog();
        EXPECT_EQ(openedIn(dialog), folders_.documents());
        FileDialogDriver::reject(dialog);
        dialog = open(dialogs, maps);
        EXPECT_EQ(openedIn(dialog), maps);
        FileDialogDriver::accept(dialog, exchange / "run.kvt");
        dialog = open(dialogs, maps);
        EXPECT_EQ(openedIn(dialog), exchange);
        FileDialogDriver::reject(dialog);
    }
    waitForFileWrites();
    {
        // The next run, over the same settings file.
        QtPreferencesStore store(QString::fromStdString(ini));
        QtFileDialogs dialogs(store, folders_);
        QFileDialog* dialog = pickMap(dialogs);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(openedIn(dialog), moreMaps);
        EXPECT_EQ(FileDialogDriver::recentPlaces(dialog),
                  (std::vector<std::filesystem::path>{moreMaps, maps}));
        FileDialogDriver::reject(dialog);
        dialog = open(dialogs, maps);
        EXPECT_EQ(openedIn(dialog), exchange);
        EXPECT_EQ(FileDialogDriver::recentPlaces(dialog), std::vector{exchange});
        FileDialogDriver::reject(dialog);

        std::filesystem::remove_all(moreMaps);
        dialog = pickMap(dialogs);
        EXPECT_EQ(openedIn(dialog), folders_.pictures());
        EXPECT_EQ(FileDialogDriver::recentPlaces(dialog), std::vector{maps});
        FileDialogDriver::reject(dialog);
    }
}

// The open dialog keeps the folder the file was picked in, never the file: the next one opens
// in that folder, with it the newest of its recent places; a folder answered in again moves
// there too. A dialog closed without an answer keeps nothing, wherever it was taken.
TEST_F(QtFileDialogsTest, AFilePickedKeepsItsFolderAsTheNewestOfTheHistory) {
    const auto a = file("a/track.gpx", "<gpx/>");
    const auto b = file("b/run.kvt", "kvt");
    QtFileDialogs dialogs(prefs_, folders_);
    const auto openDialog = [&] {
        dialogs.openFile(folders_.documents(), [](FilePick) {});
        return FileDialogDriver::waitForDialog();
    };
    for (const auto& picked : {a, b, a}) {
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        FileDialogDriver::accept(dialog, picked);
    }
    EXPECT_EQ(prefs_.getString(settings_keys::kFileDialogOpenFolder), a.parent_path().string());
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), a.parent_path());
    EXPECT_EQ(FileDialogDriver::recentPlaces(dialog),
              (std::vector{a.parent_path(), b.parent_path()}));

    // Taken elsewhere and closed: nothing changes.
    dialog->setDirectory(QString::fromStdU16String(folders_.home().u16string()));
    FileDialogDriver::reject(dialog);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), a.parent_path());
    EXPECT_EQ(FileDialogDriver::recentPlaces(dialog),
              (std::vector{a.parent_path(), b.parent_path()}));
    FileDialogDriver::reject(dialog);
}

using QtShareTest = DialogFixture;

TEST_F(QtShareTest, SavingACopyIsSharedClosingIsCancelledAndAnUnwritableFolderFails) {
    const auto source = file("tracks_show.html", "<html>replay</html>");
    QtShare share(prefs_, folders_);
    std::optional<ShareOutcome> outcome;
    const auto shareIt = [&] {
        outcome.reset();
        share.shareFile(source, "Korvalt tracks_show.html",
                        [&](ShareOutcome o) { outcome = std::move(o); });
        return FileDialogDriver::waitForDialog();
    };

    const auto copy = folders_.root() / "shared" / "copy.html";
    std::filesystem::create_directories(copy.parent_path());
    QFileDialog* dialog = shareIt();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save a copy as…"));
    EXPECT_EQ(openedIn(dialog), *folders_.downloads());
    FileDialogDriver::accept(dialog, copy);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, ShareOutcome::Status::shared) << outcome->message;
    EXPECT_EQ(readFileBytes(copy), "<html>replay</html>");

    // A save dialog as the others: the next opens where this one was answered.
    dialog = shareIt();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openedIn(dialog), copy.parent_path());
    EXPECT_EQ(FileDialogDriver::recentPlaces(dialog), std::vector{copy.parent_path()});
    FileDialogDriver::reject(dialog);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, ShareOutcome::Status::cancelled);

    // A read-only folder; the superuser writes anywhere, so it gets one no one can write to.
    auto locked = folders_.root() / "locked";
    std::filesystem::create_directories(locked);
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::geteuid() == 0) {
        locked = "/proc";
    }
    FileDialogDriver::accept(shareIt(), locked / "copy.html");
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, ShareOutcome::Status::failed);
    EXPECT_NE(outcome->message.find("copy.html"), std::string::npos) << outcome->message;
    std::filesystem::permissions(folders_.root() / "locked", std::filesystem::perms::owner_all);
}

// The copy made on the window's thread, whose flush and rename the flush line makes: shared only
// once the disk has it. The disk refusing it there (the flush with EIO, the rename with ENOSPC)
// fails the share with the reason and the error's number, the copy not there; once the disk takes
// writes again the same share writes it.
struct CopyRefusal {
    AtomicWriteFault point;
    int code;
    const char* why;
};
CopyRefusal copyRefusal;

int refuseTheCopy(AtomicWriteFault point, const std::filesystem::path& target) {
    return point == copyRefusal.point && target.filename() == "copy.html" ? copyRefusal.code : 0;
}

TEST_F(QtShareTest, ACopyTheDiskRefusesOnTheFlushLineFailsAndASecondTryIsShared) {
    const auto source = file("tracks_play.html", "<html>play</html>");
    const auto copy = folders_.root() / "shared" / "copy.html";
    std::filesystem::create_directories(copy.parent_path());
    QtShare share(prefs_, folders_);
    const FlushesKeptOff asTheWindow;
    for (const CopyRefusal refusal :
         {CopyRefusal{AtomicWriteFault::flush, EIO, "Cannot flush"},
          CopyRefusal{AtomicWriteFault::rename, ENOSPC, "Cannot replace"}}) {
        SCOPED_TRACE(refusal.why);
        copyRefusal = refusal;
        setAtomicWriteFaultHook(&refuseTheCopy);
        std::optional<ShareOutcome> outcome;
        share.shareFile(source, "Korvalt tracks_play.html",
                        [&](ShareOutcome o) { outcome = std::move(o); });
        FileDialogDriver::accept(FileDialogDriver::waitForDialog(), copy);
        waitForFileWrites();
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }));
        setAtomicWriteFaultHook(nullptr);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->status, ShareOutcome::Status::failed);
        EXPECT_EQ(outcome->code, refusal.code);
        EXPECT_NE(outcome->message.find(std::string(refusal.why) + " " + copy.string()),
                  std::string::npos)
            << outcome->message;
        EXPECT_FALSE(std::filesystem::exists(copy));

        outcome.reset();
        share.shareFile(source, "Korvalt tracks_play.html",
                        [&](ShareOutcome o) { outcome = std::move(o); });
        {
            const FlushLineHold hold;
            FileDialogDriver::accept(FileDialogDriver::waitForDialog(), copy);
            EXPECT_FALSE(outcome.has_value()) << "shared before the line had the copy";
        }
        waitForFileWrites();
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }));
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->status, ShareOutcome::Status::shared) << outcome->message;
        EXPECT_EQ(readFileBytes(copy), "<html>play</html>");
        std::filesystem::remove(copy);
    }
}

TEST(QtUrlLauncherTest, OnlyWebAddressesReachTheSystem) {
    ui_test::OpenedUrls system({"http", "https", "file", "mailto", "javascript"});
    QtUrlLauncher launcher;
    EXPECT_TRUE(launcher.open("https://example.org/a"));
    EXPECT_TRUE(launcher.open(" http://x.org "));
    for (const char* refused :
         {"javascript:alert(1)", "file:///etc/passwd", "mailto:a@b.c", "https://", ""}) {
        EXPECT_FALSE(launcher.open(refused)) << refused;
    }
    ASSERT_EQ(system.urls().size(), 2);
    EXPECT_EQ(system.urls()[0], QUrl("https://example.org/a"));
    EXPECT_EQ(system.urls()[1], QUrl("http://x.org"));
}

TEST(QtTimersTest, RunAfterTheFrameOnceAndPeriodicallyUntilCancelled) {
    QtTimers timers;
    std::vector<std::string> log;
    timers.afterFrame([&] { log.push_back("frame"); });
    const TimerId dropped = timers.afterFrame([&] { log.push_back("dropped"); });
    timers.cancel(dropped);
    timers.oneShot(std::chrono::milliseconds(30), [&] { log.push_back("once"); });
    int ticks = 0;
    TimerId tick = 0;
    tick = timers.periodic(std::chrono::milliseconds(5), [&] {
        if (++ticks == 3) {
            timers.cancel(tick);
        }
    });
    EXPECT_TRUE(log.empty());  // nothing runs before the event loop does
    QTest::qWait(80);
    EXPECT_EQ(log, (std::vector<std::string>{"frame", "once"}));
    EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace korvalt
