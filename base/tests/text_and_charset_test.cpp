#include <gtest/gtest.h>

#include "base/charset.h"
#include "base/errors.h"
#include "base/result.h"
#include "base/text.h"

namespace korvalt {
namespace {

TEST(TextTest, TrimAndPercentEncoding) {
    EXPECT_EQ(trimBlanks(" \t a b \r\n"), "a b");
    EXPECT_EQ(trimBlanks(" \f\v "), "");
    EXPECT_TRUE(isBlank("  \t"));
    EXPECT_EQ(toUpperAscii("gpx-1.1 \xC3\xA9"), "GPX-1.1 \xC3\xA9");
    EXPECT_EQ(percentEncodeComponent("x/y?z"), "x%2Fy%3Fz");
    EXPECT_EQ(percentEncodeComponent("a-b.c_d~e 1%"), "a-b.c_d~e%201%25");
    EXPECT_EQ(percentEncodeComponent("я"), "%D1%8F");
    // Whole dot segments never stay dots; dots inside a name do.
    EXPECT_EQ(percentEncodeComponent("."), "%2E");
    EXPECT_EQ(percentEncodeComponent(".."), "%2E%2E");
    EXPECT_EQ(percentEncodeComponent("..."), "...");
    for (const char* dot : {".", "..", "%2E", "%2e%2E", ".%2E"}) {
        EXPECT_TRUE(isDotSegment(dot)) << dot;
    }
    for (const char* other : {"", "...", "a.", "%2E%2E%2E", "%2", "%2F", ".x"}) {
        EXPECT_FALSE(isDotSegment(other)) << other;
    }
    EXPECT_EQ(describeByteCount(std::uint64_t{16} << 20), "16 MiB");
    EXPECT_EQ(describeByteCount(std::uint64_t{321} << 20), "321 MiB");
    EXPECT_EQ(describeByteCount(2048), "2 KiB");
    EXPECT_EQ(describeByteCount(1000), "1000 bytes");
}

// Sizes told in the largest unit they come to, so that a bound under a megabyte shows itself:
// whole ones plain, others to a tenth rounded up, so that a size just over a bound never reads as
// the bound itself; in Russian with a decimal comma and Russian unit names.
TEST(TextTest, DescribesSizesInTheUnitsThatShowThem) {
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = kKiB * kKiB;
    const struct {
        std::uint64_t bytes;
        const char* en;
        const char* ru;
    } cases[] = {
        {0, "0 B", "0 \u0411"},
        {1000, "1000 B", "1000 \u0411"},
        {kKiB, "1 KB", "1 \u041A\u0411"},
        {16 * kKiB, "16 KB", "16 \u041A\u0411"},
        {64 * kKiB, "64 KB", "64 \u041A\u0411"},
        {64 * kKiB + 1, "64.1 KB", "64,1 \u041A\u0411"},
        {kMiB / 10, "102.4 KB", "102,4 \u041A\u0411"},
        {kMiB - 1024, "1023 KB", "1023 \u041A\u0411"},
        // Rounded up to 1024 KB: told as the megabyte it nearly is.
        {kMiB - 1, "1.0 MB", "1,0 \u041C\u0411"},
        {kMiB, "1 MB", "1 \u041C\u0411"},
        {64 * kMiB, "64 MB", "64 \u041C\u0411"},
        {64 * kMiB + 1, "64.1 MB", "64,1 \u041C\u0411"},
        {90'539'290, "86.4 MB", "86,4 \u041C\u0411"},
        {512 * kMiB + 1, "512.1 MB", "512,1 \u041C\u0411"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describeSize(c.bytes), c.en) << c.bytes;
        EXPECT_EQ(describeSize(c.bytes, kRussianSizeUnits), c.ru) << c.bytes;
    }
    EXPECT_EQ(utf8Length("1234567"), 7u);
    EXPECT_EQ(utf8Length("яяяя"), 4u);
}

TEST(TextTest, LowerUtf8FoldsLatinGreekAndCyrillicCapitalsAndKeepsTheRest) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"Old OAK", "old oak"},
        {"ÀÉÖ×Þß", "àéö×þß"},
        {"ĀāĲĸĹŁŇŉŊŶŸŹŽſ", "āāĳĸĺłňŉŋŷÿźžſ"},
        {"İI", "ii"},
        {"ΑΣΩ", "ασω"},
        {"ДУБ Ёлка ЂЏ", "дуб ёлка ђџ"},
        {"日本", "日本"},
        // A stray byte and a cut sequence are kept byte for byte.
        {"A\xFF"
         "B\xD0",
         "a\xFF"
         "b\xD0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toLowerUtf8(c.in), c.out) << c.in;
    }
}

TEST(CharsetTest, DecodesKnownCharsetsAndRefusesTheRest) {
    EXPECT_EQ(decodeCharsetToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251"), "Привет");
    EXPECT_EQ(decodeCharsetToUtf8("\xF0\xD2\xC9\xD7\xC5\xD4", "KOI8-R"), "Привет");
    EXPECT_EQ(decodeCharsetToUtf8("caf\xE9", "ISO-8859-1"), "café");
    EXPECT_EQ(decodeCharsetToUtf8("ok", "\"us-ascii\""), "ok");
    EXPECT_THROW(decodeCharsetToUtf8("caf\xE9", "us-ascii"), FormatError);
    EXPECT_THROW(decodeCharsetToUtf8("\x98", "windows-1251"), FormatError);  // undefined byte
    EXPECT_THROW(decodeCharsetToUtf8("{}", "x-martian"), FormatError);
    EXPECT_THROW(decodeCharsetToUtf8("\xC3", "utf-8"), FormatError);  // cut short
}

TEST(CharsetTest, Utf8ValidationRejectsOverlongSurrogatesAndOutOfRange) {
    EXPECT_TRUE(isValidUtf8("aé€😀"));
    for (const char* bad :
         {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE2\x82"}) {
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
    }
}

TEST(ResultTest, CarriesValueOrFailure) {
    const auto ok = Result<int>::success(3);
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.value(), 3);
    EXPECT_EQ(ok.errorText(), "");
    const auto bad = Result<int>::failure(FormatError("broken"));
    EXPECT_FALSE(bad.ok());
    EXPECT_THROW((void)bad.value(), FormatError);
    EXPECT_EQ(bad.errorText(), "broken");
    EXPECT_TRUE(bad.errorAs<KorvaltError>());
    EXPECT_FALSE(bad.errorAs<TypeError>());
}

}  // namespace
TEST(TextTest, SanitizeIdentifierMakesIdentifiersOrNothing) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"Heart Rate #2", "heart_rate_2"},
        {"__Power__", "power"},
        {" Left-Right  Balance ", "left_right_balance"},
        {"2nd sensor", std::nullopt},
        {"---", std::nullopt},
        {"", std::nullopt},
        {"_9lives", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitizeIdentifier(c.text), c.expected) << c.text;
    }
}

}  // namespace korvalt
