// Packages built to exhaust time or memory: each must get the reader's clear error quickly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/zip_archive.h"
#include "core/tests/zip_test_support.h"

namespace korvalt {
namespace {

using testing::makeZip;
using testing::RawZipEntry;

// Raw Deflate bits, least significant first; Huffman codes go most significant bit first.
class DeflateBits {
  public:
    void put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bit((value >> i) & 1u);
        }
    }
    void code(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bit((value >> i) & 1u);
        }
    }
    std::string finish() {
        if (used_ > 0) {
            out_.push_back(static_cast<char>(current_));
        }
        return out_;
    }

  private:
    void bit(std::uint32_t b) {
        current_ |= static_cast<std::uint8_t>(b << used_);
        if (++used_ == 8) {
            out_.push_back(static_cast<char>(current_));
            current_ = 0;
            used_ = 0;
        }
    }
    std::string out_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

// One fixed-Huffman block: a zero byte, then `repeats` copies of 258 bytes from one back. About
// 13 bits of stream per 258 bytes inflated.
std::string zeroBomb(std::uint64_t repeats) {
    DeflateBits bits;
    bits.put(1, 1);      // final block
    bits.put(1, 2);      // fixed Huffman codes
    bits.code(0x30, 8);  // literal 0
    for (std::uint64_t i = 0; i < repeats; ++i) {
        bits.code(0xC5, 8);  // length 258
        bits.code(0, 5);     // distance 1
    }
    bits.code(0, 7);  // end of block
    return bits.finish();
}

void putLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A one-entry archive whose headers declare `declaredSize` inflated bytes for the Deflate stream.
std::string zipDeclaring(const std::string& name, const std::string& deflated,
                         std::uint32_t declaredSize) {
    std::string out;
    putLe(out, 0x04034b50, 4);
    putLe(out, 20, 2);    // version needed
    putLe(out, 0, 2);     // flags
    putLe(out, 8, 2);     // Deflate
    putLe(out, 0, 2);     // time
    putLe(out, 0x21, 2);  // 1980-01-01
    putLe(out, 0, 4);     // CRC-32 (never reached)
    putLe(out, deflated.size(), 4);
    putLe(out, declaredSize, 4);
    putLe(out, name.size(), 2);
    putLe(out, 0, 2);
    out += name;
    out += deflated;

    const std::size_t centralAt = out.size();
    putLe(out, 0x02014b50, 4);
    putLe(out, 20, 2);  // made by
    putLe(out, 20, 2);  // needed
    putLe(out, 0, 2);
    putLe(out, 8, 2);
    putLe(out, 0, 2);
    putLe(out, 0x21, 2);
    putLe(out, 0, 4);
    putLe(out, deflated.size(), 4);
    putLe(out, declaredSize, 4);
    putLe(out, name.size(), 2);
    putLe(out, 0, 2);  // extra
    putLe(out, 0, 2);  // comment
    putLe(out, 0, 2);  // disk
    putLe(out, 0, 2);  // internal attributes
    putLe(out, 0, 4);  // external attributes
    putLe(out, 0, 4);  // local header offset
    out += name;
    const std::size_t centralSize = out.size() - centralAt;

    putLe(out, 0x06054b50, 4);
    putLe(out, 0, 2);
    putLe(out, 0, 2);
    putLe(out, 1, 2);
    putLe(out, 1, 2);
    putLe(out, centralSize, 4);
    putLe(out, centralAt, 4);
    putLe(out, 0, 2);
    return out;
}

std::string formatErrorOf(const std::string& package) {
    try {
        (void)KvtExchange::unpack(package);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "<no FormatError>";
}

TEST(PackageHostileInputTest, ASessionClaimingOneKibibyteThatInflatesToAGibibyteIsRefused) {
    constexpr std::uint64_t kRepeats = (1ull << 30) / 258;
    const std::string package = zipDeclaring("session.json", zeroBomb(kRepeats), 1024);
    ASSERT_LT(package.size(), 8u << 20);
    EXPECT_EQ(formatErrorOf(package), "session.json in .kvt exceeds 64 MB");

    // The archive reader stops at whatever cap it is given, whatever the headers claim.
    const ZipReader reader(package);
    ASSERT_EQ(reader.entryCount(), 1u);
    EXPECT_EQ(reader.read(0, 1u << 20), std::nullopt);
}

// The entry a package's headers declare over its bound is refused by that claim alone, before a
// byte of it is inflated: each entry below would fail differently if it were read (a session that
// is no JSON, an image whose session is none). So is one that declares 0xFFFFFFFF, the ZIP64
// marker, without the ZIP64 field that holds the real size, which the archive library refuses
// the whole archive for before any entry is described.
TEST(PackageHostileInputTest, AnEntryDeclaredOverItsBoundIsRefusedBeforeItIsInflated) {
    using testing::declareSizeInZip;
    const std::uint32_t overSession = KvtExchange::kMaxSessionBytes + (6u << 20);  // 70 MiB
    const std::uint32_t overImage = KvtExchange::kMaxImageBytes + 1;
    constexpr std::uint32_t kMarker = 0xFFFFFFFFu;
    const struct {
        const char* name;
        std::string package;
        const char* part;
        std::uint64_t declared;
        std::uint64_t bound;
    } cases[] = {
        {"session", declareSizeInZip(makeZip({{"session.json", "{"}}), "session.json", overSession),
         "session.json", overSession, KvtExchange::kMaxSessionBytes},
        {"image, the session unread",
         declareSizeInZip(makeZip({{"session.json", "{"}, {"map_image.jpg", "jpeg"}}),
                          "map_image.jpg", overImage),
         "map_image.jpg", overImage, KvtExchange::kMaxImageBytes},
        {"session at the ZIP64 marker",
         declareSizeInZip(makeZip({{"session.json", "{"}}), "session.json", kMarker),
         "session.json", kMarker, KvtExchange::kMaxSessionBytes},
        {"image at the ZIP64 marker, in a folder",
         declareSizeInZip(makeZip({{"session.json", "{"}, {"run/map_image.jpg", "jpeg"}}),
                          "run/map_image.jpg", kMarker),
         "map_image.jpg", kMarker, KvtExchange::kMaxImageBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)KvtExchange::unpack(c.package);
            ADD_FAILURE() << "read";
        } catch (const SizeBoundError& e) {
            EXPECT_EQ(e.part(), c.part);
            EXPECT_EQ(e.bytes(), std::optional<std::uint64_t>(c.declared)) << e.what();
            EXPECT_EQ(e.bound(), c.bound);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "inflated and failed as: " << e.what();
        }
    }
    // An entry the package does not read has no bound, but the archive cannot be read around it.
    EXPECT_EQ(formatErrorOf(declareSizeInZip(makeZip({{"session.json", "{}"}, {"notes.txt", "n"}}),
                                             "notes.txt", kMarker)),
              "Not a readable ZIP archive: notes.txt declares 4096.0 MB (the ZIP64 marker) without "
              "the ZIP64 field that holds its size");
    // At the bound the claim passes, and the entry is read for what it is.
    EXPECT_EQ(formatErrorOf(declareSizeInZip(makeZip({{"session.json", "{"}}), "session.json",
                                             KvtExchange::kMaxSessionBytes)),
              "Invalid JSON in session.json in .kvt at line 1, column 2");
}

// A header declaring less than its entry inflates to proves nothing: the reader hands on no more
// than its cap, whatever the claim, so the most it ever holds is the bound.
TEST(PackageHostileInputTest, AnEntryInflatingPastWhatItDeclaresIsHeldToTheCap) {
    constexpr std::uint64_t kRepeats = (256ull << 20) / 258;  // 256 MiB of zeros
    const std::string package = zipDeclaring("session.json", zeroBomb(kRepeats), 1024);
    const ZipReader reader(package);
    ASSERT_EQ(reader.entry(0).declaredSize, std::optional<std::uint64_t>(1024));
    for (const std::uint64_t cap :
         {std::uint64_t{0}, std::uint64_t{1000}, std::uint64_t{KvtExchange::kMaxSessionBytes}}) {
        SCOPED_TRACE(cap);
        std::uint64_t handed = 0;
        std::size_t largestPiece = 0;
        const bool whole = reader.readTo(0, cap, [&](std::string_view piece) {
            handed += piece.size();
            largestPiece = std::max(largestPiece, piece.size());
        });
        EXPECT_FALSE(whole);
        EXPECT_LE(handed, cap) << "more than the cap was handed on";
        EXPECT_GT(handed + (std::uint64_t{64} << 10), cap) << "stopped short of the cap";
        EXPECT_LE(largestPiece, std::size_t{64} << 10);
    }
    try {
        (void)KvtExchange::unpack(package);
        ADD_FAILURE() << "read";
    } catch (const SizeBoundError& e) {
        EXPECT_EQ(e.part(), "session.json");
        EXPECT_EQ(e.bytes(), std::nullopt) << "the inflated size is never known whole";
        EXPECT_EQ(e.bound(), KvtExchange::kMaxSessionBytes);
    }
}

TEST(PackageHostileInputTest, AnArchiveOfAHundredThousandEntriesIsRefusedByCount) {
    std::vector<RawZipEntry> entries;
    entries.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
        entries.push_back({"e" + std::to_string(i), "", true});
    }
    entries.back().name = "session.json";
    const std::string package = makeZip(entries);
    EXPECT_EQ(formatErrorOf(package), ".kvt holds 100000 entries, more than 1000");
}

TEST(PackageHostileInputTest, ASessionNestedTooDeepIsRefusedBeforeItIsCopied) {
    // A test score is kept as it came; copying or writing it recurses once per level.
    constexpr int kDepth = 200'000;
    std::string score;
    for (int i = 0; i < kDepth; ++i) {
        score += "{\"a\":";
    }
    score += "1" + std::string(kDepth, '}');
    const std::string session =
        R"({"kvtVersion": 2, "exportedAt": "2024-05-01T10:15:30Z", "layers": {"included": )"
        R"(["cognitive"]}, "cognitive": {"tests": [{"cubeId": "CQ01", "score": )" +
        score + "}]}}";
    EXPECT_EQ(formatErrorOf(makeZip({{"session.json", session}})),
              "JSON nested deeper than 512 levels");
}

}  // namespace
}  // namespace korvalt
