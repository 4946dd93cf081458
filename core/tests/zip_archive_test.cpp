#include "core/kvt/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "core/tests/zip_test_support.h"

namespace korvalt {
namespace {

using testing::listZip;
using testing::makeZip;

TEST(ZipArchiveTest, WritesEntriesInOrderDeflatedAndReadsThemBack) {
    const std::string image(1024, '\xAB');
    const std::string text = "{\"name\": \"Дуб\"}";
    const std::vector<ZipEntryToWrite> entries{{"map_image.jpg", image, 1},
                                               {"папка/session.json", text}};
    const std::string bytes = writeZipArchive(entries);

    const auto listing = listZip(bytes);
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].name, "map_image.jpg");
    EXPECT_EQ(listing[1].name, "папка/session.json");
    for (const auto& e : listing) {
        EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    }

    const ZipReader reader(bytes);
    ASSERT_EQ(reader.entryCount(), 2u);
    EXPECT_EQ(reader.entry(1).name, "папка/session.json");
    EXPECT_FALSE(reader.entry(1).isDirectory);
    EXPECT_EQ(reader.read(0, 1024), image);
    EXPECT_EQ(reader.read(1, 1 << 20), text);
}

TEST(ZipArchiveTest, AnEmptyEntryAndAnEmptyArchiveAreWritten) {
    const std::vector<ZipEntryToWrite> one{{"empty.bin", ""}};
    const std::string bytes = writeZipArchive(one);
    const ZipReader reader(bytes);
    ASSERT_EQ(reader.entryCount(), 1u);
    EXPECT_EQ(reader.read(0, 0), "");

    const std::string none = writeZipArchive({});
    EXPECT_EQ(ZipReader(none).entryCount(), 0u);
}

TEST(ZipArchiveTest, ReadsStoredEntriesAndFlagsFolders) {
    const std::string bytes =
        makeZip({{"folder/", ""}, {"folder/a.txt", "plain", true}, {"b.txt", "packed"}});
    const ZipReader reader(bytes);
    ASSERT_EQ(reader.entryCount(), 3u);
    EXPECT_TRUE(reader.entry(0).isDirectory);
    EXPECT_EQ(reader.entry(1).declaredSize, std::optional<std::uint64_t>(5));
    EXPECT_EQ(reader.entry(2).declaredSize, std::optional<std::uint64_t>(6));
    EXPECT_EQ(reader.read(1, 100), "plain");
    EXPECT_EQ(reader.read(2, 100), "packed");
}

TEST(ZipArchiveTest, StopsInflatingOnceAnEntryPassesItsCap) {
    // 4 MiB of zeros deflate to a few KiB: the declared size is not what guards the reader.
    const std::string zeros(4 << 20, '\0');
    const std::vector<ZipEntryToWrite> entries{{"bomb.bin", zeros}};
    const std::string bytes = writeZipArchive(entries);
    ASSERT_LT(bytes.size(), 64u * 1024u);

    const ZipReader reader(bytes);
    EXPECT_EQ(reader.read(0, zeros.size() - 1), std::nullopt);
    EXPECT_EQ(reader.read(0, 1000), std::nullopt);
    EXPECT_EQ(reader.read(0, zeros.size()), zeros);
}

TEST(ZipArchiveTest, BytesThatAreNoArchiveGiveAFormatError) {
    for (const std::string& bytes :
         {std::string(), std::string("PK\x03\x04 not really"), std::string(300, 'x')}) {
        EXPECT_THROW(ZipReader{bytes}, FormatError);
    }
}

// An entry whose central record sets a size or its offset to 0xFFFFFFFF, the ZIP64 marker,
// without the ZIP64 field that would hold the value: the library refuses the whole archive as
// "No such file" before it describes any entry. The reader names the entry instead, and for the
// inflated size the size it declares, for whoever bounds the entry to tell as a size.
TEST(ZipArchiveTest, AnEntryLeavingAFieldToAMissingZip64FieldIsNamed) {
    const std::string archive = makeZip({{"notes.txt", "n"}, {"session.json", "{}"}});
    const auto refusal = [](const std::string& bytes) {
        try {
            const ZipReader reader(bytes);
        } catch (const ZipDeclaredSizeError& e) {
            return "declared " + e.entry() + " " + std::to_string(e.declaredSize()) + ": " +
                   e.what();
        } catch (const FormatError& e) {
            return std::string(e.what());
        }
        return std::string("opened");
    };
    EXPECT_EQ(refusal(testing::declareSizeInZip(archive, "session.json", 0xFFFFFFFFu)),
              "declared session.json 4294967295: Not a readable ZIP archive: session.json declares "
              "4096.0 MB (the ZIP64 marker) without the ZIP64 field that holds its size");
    // The compressed size and the offset of the entry's local header (at 20 and 42 in the
    // central record): no size a reader bounds, but the entry is named all the same.
    const std::size_t record = archive.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(record, std::string::npos);
    for (const auto& [field, at] : {std::pair{"compressed size", 20}, std::pair{"offset", 42}}) {
        SCOPED_TRACE(field);
        std::string marked = archive;
        marked.replace(record + at, 4, std::string(4, '\xFF'));
        EXPECT_EQ(refusal(marked),
                  "Not a readable ZIP archive: notes.txt leaves a field to a "
                  "ZIP64 extra field it does not have");
    }
    // Just under the marker the declared size is only a claim, and the archive opens.
    const std::string under = testing::declareSizeInZip(archive, "session.json", 0xFFFFFFFEu);
    EXPECT_EQ(refusal(under), "opened");
    EXPECT_EQ(ZipReader(under).entry(1).declaredSize, std::optional<std::uint64_t>(0xFFFFFFFEu));
}

TEST(ZipArchiveTest, ADamagedEntryGivesAFormatError) {
    const std::string content(2000, 'q');
    std::string bytes = makeZip({{"a.txt", content, true}});
    // Flip a byte of the stored content: the CRC no longer matches.
    const auto at = bytes.find("qqqq");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 10] = 'r';
    const ZipReader reader(bytes);
    EXPECT_THROW((void)reader.read(0, 1 << 20), FormatError);
}

}  // namespace
}  // namespace korvalt
