/*
 * Checks how FIT binary data becomes activities and diagnostics, from CRC and framing down to
 * single field values. File-level tests assemble bytes with FitTestBuilder, pass them through
 * parserLoad or formatErrorOf, and compare points, channels, diagnostic codes and messages with
 * expected ones. The value reader tests skip the file layer and feed raw bytes to FitByteReader,
 * FitMessageDefinition and FitValues. Where a fast path exists beside a general one, both run on
 * the same input and must agree, so the general path supplies the expected result.
 */
#include "activity_files/parse/fit_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "activity_files/api/activity_files_facade.h"
#include "activity_files/fit/fit_crc.h"
#include "activity_files/fit/fit_epoch.h"
#include "activity_files/parse/activity_parser.h"
#include "activity_files/parse/fit_byte_reader.h"
#include "activity_files/tests/fit_test_builder.h"
#include "base/errors.h"

namespace korvalt {
namespace {

using testing::FitPayload;
using testing::FitTestBuilder;
using Crc = FitTestBuilder::Crc;
using namespace testing::fitbase;

// Global message number that the tests put into their record definitions; the hand-written
// definition bodies further down repeat it as the byte 20.
constexpr int kParserRecord = 20;

// Scales degrees so that a half circle is 2^31: 90.0 gives 0.5 * 2^31 = 1073741824. The result has
// to fit a signed 32-bit value, so 180.0 itself is out of range.
std::int32_t parserSemicircles(double degrees) {
    return static_cast<std::int32_t>(std::llround(degrees / 180.0 * 2147483648.0));
}

// Counts seconds from fitEpoch(), the same scale as the raw value in field 253, so an expected
// time can be written with the very number that went into the file.
Instant parserRawTime(std::int64_t seconds) {
    return fitEpoch() + std::chrono::seconds{seconds};
}

// Goes through the facade without strict integrity, so a format error arrives as a diagnostic
// instead of an exception. Use formatErrorOf to examine the exception text.
ActivityLoadResult parserLoad(const std::vector<std::uint8_t>& bytes) {
    return ActivityFiles::load(bytes, ActivityFileFormat::fit);
}

int parserCountCode(const std::vector<ParseDiagnostic>& diagnostics, std::string_view code) {
    int n = 0;
    for (const auto& d : diagnostics) {
        n += d.code == code ? 1 : 0;
    }
    return n;
}

// Returns the first match as a pointer into the given vector, so the load result must stay alive
// and unchanged while it is used. Null means the code did not occur; callers assert against that
// before dereferencing.
const ParseDiagnostic* findCode(const std::vector<ParseDiagnostic>& diagnostics,
                                std::string_view code) {
    for (const auto& d : diagnostics) {
        if (d.code == code) {
            return &d;
        }
    }
    return nullptr;
}

// Calls the parser directly because load() would turn the exception into a diagnostic. The
// fallback text matches none of the expected prefixes, so input that parses without an error fails
// the calling test. Exceptions other than FormatError pass through.
std::string formatErrorOf(const std::vector<std::uint8_t>& bytes) {
    try {
        FitParser().parseBytes(bytes);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "(no error)";
}

// Local type 0: timestamp, latitude, longitude, heart rate.
FitTestBuilder& defineBasicRecord(FitTestBuilder& b) {
    // A payload for this definition must supply 4 + 4 + 4 + 1 = 13 bytes in this field order, as
    // basicRecord does.
    return b.define(0, kParserRecord,
                    {{253, 4, kUint32}, {0, 4, kSint32}, {1, 4, kSint32}, {3, 1, kUint8}});
}

FitPayload basicRecord(std::uint32_t ts, double lat, double lon, int hr) {
    // The chained setters return a reference to the temporary FitPayload. std::move lets the
    // returned object take over its bytes before the temporary dies at the end of the expression;
    // without it the vector would be copied.
    return std::move(FitPayload()
                         .u32(ts)
                         .s32(parserSemicircles(lat))
                         .s32(parserSemicircles(lon))
                         .u8(static_cast<std::uint32_t>(hr)));
}

// Gives 14 + 18 + 14 + 2 = 48 bytes: header, definition message, data message and trailer CRC.
std::vector<std::uint8_t> oneRecordFile() {
    FitTestBuilder b;
    defineBasicRecord(b).data(0, basicRecord(1000, 59.0, 30.0, 120));
    return b.build();
}

TEST(FitCrcTest, MatchesTheCheckValueAndRefusesBadLengths) {
    const std::string check = "123456789";
    const std::vector<std::uint8_t> bytes(check.begin(), check.end());
    // The digits 1 to 9 are the customary check input for CRC algorithms. The optional second
    // argument limits how many bytes are covered: 0 yields a CRC of 0, while 10 for this 9-byte
    // buffer, or a negative length, is refused.
    EXPECT_EQ(computeFitCrc(bytes), 0xBB3D);
    EXPECT_EQ(computeFitCrc(bytes, 0), 0);
    EXPECT_THROW(computeFitCrc(bytes, 10), ArgumentError);
    EXPECT_THROW(computeFitCrc(bytes, -1), ArgumentError);
}

TEST(FitFramingTest, RefusesFilesWithoutAReadableFitHeader) {
    auto badMagic = oneRecordFile();
    // Byte 0 holds the header size. The builder wrote 14; 11 is too small for the 12 bytes that
    // the size, version, data size and type fields take.
    badMagic[0] = 11;
    const std::string invalid = formatErrorOf(badMagic);
    EXPECT_TRUE(
        invalid.starts_with("Invalid FIT header: could not read magic number and "
                            "dataSize."))
        << invalid;
    EXPECT_TRUE(invalid.ends_with("File size: " + std::to_string(badMagic.size()) + " bytes"));
    // The same bytes must not make load() throw: the exception becomes a single diagnostic and the
    // activity stays empty.
    const auto viaLoad = parserLoad(badMagic);
    ASSERT_EQ(viaLoad.diagnostics.size(), 1u);
    EXPECT_EQ(viaLoad.diagnostics[0].code, "parser.format_exception");
    EXPECT_TRUE(viaLoad.activity.points.empty());

    // The first byte claims a 14-byte header but the array holds 10, hence the 4 missing bytes in
    // the message. The type text is cut off as well, so the length has to be checked before the
    // type.
    const std::vector<std::uint8_t> shortFile{14, 0x20, 0, 0, 0, 0, 0, 0, '.', 'F'};
    const std::string claims = formatErrorOf(shortFile);
    EXPECT_TRUE(claims.starts_with("FIT header claims 14 bytes but file only has 10 bytes.\n"))
        << claims;
    EXPECT_NE(claims.find("Missing: 4 bytes"), std::string::npos);

    // Only the letter case differs from the expected type, so the comparison must be
    // case-sensitive.
    FitTestBuilder lower;
    defineBasicRecord(lower).dataType(".fit");
    const std::string type = formatErrorOf(lower.build());
    EXPECT_TRUE(type.starts_with("Unsupported FIT file type: \".fit\" (expected \".FIT\").\n"))
        << type;

    // Empty input must end in the header error rather than in a read of a byte that is not there.
    EXPECT_TRUE(formatErrorOf({}).starts_with("Invalid FIT header"));
}

TEST(FitFramingTest, ReportsHeaderAndTrailerChecksAndStillReadsRecords) {
    // The codes are compared as a whole list, so both their order and the absence of extra ones
    // matter; an empty list means no diagnostics at all. The text in what only labels failures.
    struct Case {
        const char* what;
        FitTestBuilder builder;
        std::vector<std::string> codes;
    };
    // Takes the builder by value because setters called on a temporary return a reference to it,
    // and the copy must outlive that temporary. Header and trailer settings made beforehand are
    // kept, since this only appends messages.
    const auto withRecord = [](FitTestBuilder b) {
        defineBasicRecord(b).data(0, basicRecord(1000, 59.0, 30.0, 120));
        return b;
    };
    std::vector<Case> cases;
    cases.push_back({"valid", withRecord(FitTestBuilder{}), {}});
    cases.push_back({"12-byte header", withRecord(FitTestBuilder{}.headerSize(12)), {}});
    // A stored header CRC of zero must pass without a diagnostic, unlike the wrong value in the
    // next case.
    cases.push_back({"header CRC 0", withRecord(FitTestBuilder{}.headerCrc(Crc::zero)), {}});
    cases.push_back({"wrong header CRC",
                     withRecord(FitTestBuilder{}.headerCrc(Crc::wrong)),
                     {"fit.header.crc_mismatch"}});
    cases.push_back(
        {"no trailer", withRecord(FitTestBuilder{}.trailer(Crc::none)), {"fit.trailer.truncated"}});
    // The header promises 32 + 100 = 132 data bytes while the file holds 32 and no trailer. Both
    // problems are reported, size first, and the record that is present must still be read.
    cases.push_back({"data beyond the file",
                     withRecord(FitTestBuilder{}.trailer(Crc::none).dataSizeDelta(100)),
                     {"fit.header.size_mismatch", "fit.trailer.truncated"}});
    cases.push_back({"wrong trailer",
                     withRecord(FitTestBuilder{}.trailer(Crc::wrong)),
                     {"fit.trailer.crc_mismatch"}});
    for (const auto& c : cases) {
        const auto result = parserLoad(c.builder.build());
        std::vector<std::string> codes;
        for (const auto& d : result.diagnostics) {
            codes.push_back(d.code);
            EXPECT_EQ(d.severity, ParseSeverity::error) << c.what;
        }
        EXPECT_EQ(codes, c.codes) << c.what;
        // Framing errors must not cost the record. The assertion also stops the test before
        // points[0] is read from an empty list.
        ASSERT_EQ(result.activity.points.size(), 1u) << c.what;
        EXPECT_EQ(result.activity.points[0].time, parserRawTime(1000)) << c.what;
    }

    // The builder stores a fixed 0x00FF as the wrong trailer, which makes that part of the message
    // predictable. The computed CRC depends on the file content, so the comparison ends before its
    // digits.
    const auto trailer = parserLoad(withRecord(FitTestBuilder{}.trailer(Crc::wrong)).build());
    EXPECT_TRUE(trailer.diagnostics[0].message.starts_with(
        "FIT trailer CRC 0x00ff does not match computed 0x"))
        << trailer.diagnostics[0].message;
}

TEST(FitFramingTest, StrictIntegrityAndBase64Failures) {
    FitTestBuilder b;
    defineBasicRecord(b).headerCrc(Crc::wrong).data(0, basicRecord(1000, 59.0, 30.0, 120));
    try {
        // The third argument turns on strict integrity, under which a header CRC mismatch throws
        // instead of only being reported. Without the ADD_FAILURE after it, a load that returned
        // normally would go unnoticed.
        ActivityFiles::load(b.build(), ActivityFileFormat::fit, true);
        ADD_FAILURE() << "strict integrity accepted a wrong header CRC";
    } catch (const FormatError& e) {
        const std::string message = e.what();
        EXPECT_TRUE(message.starts_with("FIT integrity check failed. ")) << message;
        EXPECT_NE(message.find("fit.header.crc_mismatch (error)"), std::string::npos);
    }

    try {
        FitParser().parse("%%%");
        ADD_FAILURE() << "accepted text that is not Base64";
    } catch (const FormatError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("FIT payloads must be base64-encoded "));
    }
    // The same file as Base64 text reads like its bytes.
    const auto bytes = oneRecordFile();
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Packs three bytes into 24 bits and writes them as four 6-bit digits. The file starts
        // with 0x0E 0x20 0x54, which splits into 3, 34, 1, 20 and becomes "DiBU". Bytes past the
        // end count as zero and appear as '='; a 48-byte file needs no such padding.
        const std::uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        text += kAlphabet[n >> 18 & 63];
        text += kAlphabet[n >> 12 & 63];
        text += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    // The blanks before and the newline after the text must not disturb decoding, and the whole
    // activity has to equal the one read from bytes.
    const auto fromText = ActivityParser::parse("  " + text + "\n", ActivityFileFormat::fit);
    EXPECT_EQ(fromText.activity, FitParser().parseBytes(bytes).activity);
}

TEST(FitRecordLoopTest, CompressedTimestampsFollowTheirLocalTypesReference) {
    FitTestBuilder b;
    defineBasicRecord(b).data(0, basicRecord(1000, 59.0, 30.0, 100));
    // Field 253 carries 0xFFFFFFFF, the invalid uint32, so the time can only come from the offset
    // in the message header.
    const auto compressedRecord = [](double lat) {
        return std::move(FitPayload()
                             .u32(0xFFFFFFFF)
                             .s32(parserSemicircles(lat))
                             .s32(parserSemicircles(30.0))
                             .u8(101));
    };
    // Offsets 10, 3, 8 after 1000 (low five bits 8): 1002, then rolled over to 1027, then 1032.
    b.compressed(0, 10, compressedRecord(59.001))
        .compressed(0, 3, compressedRecord(59.002))
        .compressed(0, 8, compressedRecord(59.003));
    // Local type 1 has no reference: its offset is the time itself.
    b.define(1, kParserRecord, {{3, 1, kUint8}}).compressed(1, 7, FitPayload().u8(140));
    const auto result = parserLoad(b.build());
    EXPECT_TRUE(result.diagnostics.empty());
    const auto& points = result.activity.points;
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].time, parserRawTime(1000));
    EXPECT_EQ(points[1].time, parserRawTime(1002));
    EXPECT_EQ(points[2].time, parserRawTime(1027));
    EXPECT_EQ(points[3].time, parserRawTime(1032));
    const auto* hr = result.activity.channels.find(Channel::heartRate());
    ASSERT_NE(hr, nullptr);
    // Five heart rates stand against four points because the local type 1 message has no position
    // and feeds only the channel. Its sample is last although time 7 lies before the others: here
    // the channel keeps file order.
    ASSERT_EQ(hr->size(), 5u);
    EXPECT_EQ(hr->back().time, parserRawTime(7));
    EXPECT_EQ(hr->back().value, 140.0);
}

TEST(FitRecordLoopTest, ReadsArraysBigEndianDefinitionsAndZeroSizeFields) {
    FitTestBuilder b;
    // Big-endian record with an array field 60 of three uint16 elements, a size-0 field in the
    // middle and heart rate after it.
    b.define(0, kParserRecord,
             {{253, 4, kUint32}, {60, 6, kUint16}, {61, 0, kUint8}, {3, 1, kUint8}}, {}, true);
    // Both payloads have 4 + 6 + 0 + 1 = 11 bytes. The size-0 field adds none, so heart rate sits
    // at offset 10; a reader that consumed anything for field 61 would miss it. The array has one
    // valid element here and none in the next message.
    b.data(0, FitPayload(true).u32(2000).u16(0xFFFF).u16(5).u16(0xFFFF).u8(150));
    b.data(0, FitPayload(true).u32(2001).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u8(151));
    const auto result = parserLoad(b.build());
    // The warning belongs to the definition, so it appears once although two messages use that
    // definition.
    EXPECT_EQ(parserCountCode(result.diagnostics, "fit.definition.zero_size_field"), 1);
    const auto* zero = findCode(result.diagnostics, "fit.definition.zero_size_field");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->severity, ParseSeverity::warning);
    EXPECT_EQ(zero->message,
              "Definition for local type 0 declares field 61 with size 0; field "
              "skipped.");
    EXPECT_EQ(zero->node->description, "localType=0");
    const auto* hr = result.activity.channels.find(Channel::heartRate());
    ASSERT_NE(hr, nullptr);
    ASSERT_EQ(hr->size(), 2u);
    EXPECT_EQ((*hr)[1].value, 151.0);
    EXPECT_EQ((*hr)[1].time, parserRawTime(2001));

    // The value reader itself: the list keeps invalid elements; all invalid is none.
    const std::vector<std::uint8_t> words{0xFF, 0xFF, 5,    0,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 'A', 'B',  'C',  0,    'x'};
    fit::FitByteReader reader(words);
    const auto list = reader.readBaseType(kUint16, 6, true);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(std::get<std::vector<double>>(*list), (std::vector<double>{65535, 5, 65535}));
    // An all-invalid list yields no value but must still consume its 6 bytes. That puts the offset
    // at 12, where the text starts; the text ends at its zero byte, so 'x' is left out.
    EXPECT_FALSE(reader.readBaseType(kUint16, 6, true).has_value());
    EXPECT_EQ(reader.offset(), 12u);
    EXPECT_EQ(std::get<std::string>(*reader.readBaseType(kString, 5, true)), "ABC");
}

// Single-element integer fields skip the general reader; both must read every integer base
// type, width, byte order, sign and invalid value alike.
TEST(FitValueReaderTest, SingleIntegerFieldsReadAsTheGeneralReaderReadsThem) {
    struct Case {
        int baseType;
        std::vector<std::uint8_t> bytes;
        bool littleEndian;
    };
    const Case cases[] = {
        {0x00, {7}, true},                        // enum
        {0x00, {0xFF}, true},                     // enum, invalid
        {0x01, {0x80}, true},                     // sint8, lowest
        {0x01, {0x7F}, true},                     // sint8, invalid
        {0x02, {200}, true},                      // uint8
        {0x0A, {0xFF}, true},                     // uint8z 0xFF is invalid here too
        {0x83, {0x00, 0x80}, true},               // sint16, lowest
        {0x83, {0xFF, 0x7F}, true},               // sint16, invalid
        {0x83, {0xFF, 0xFE}, false},              // sint16, big-endian -2
        {0x84, {0x34, 0x12}, true},               // uint16
        {0x84, {0x12, 0x34}, false},              // uint16, big-endian
        {0x84, {0xFF, 0xFF}, true},               // uint16, invalid
        {0x8B, {0x00, 0x00}, true},               // uint16z
        {0x85, {0x00, 0x00, 0x00, 0x80}, true},   // sint32, lowest
        {0x85, {0xFF, 0xFF, 0xFF, 0x7F}, true},   // sint32, invalid
        {0x85, {0xFF, 0xFF, 0xFF, 0xFE}, false},  // sint32, big-endian -2
        {0x86, {0x78, 0x56, 0x34, 0x12}, true},   // uint32
        {0x86, {0xFF, 0xFF, 0xFF, 0xFF}, true},   // uint32, invalid
        {0x8C, {1, 0, 0, 0}, true},               // uint32z
    };
    // No decoded values are listed in the cases: readBaseType on the same bytes provides them,
    // including whether there is a value at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "base type " << c.baseType << ", first byte "
                                          << static_cast<int>(c.bytes[0]));
        const int size = static_cast<int>(c.bytes.size());
        fit::FitByteReader general(c.bytes);
        const auto expected = general.readBaseType(c.baseType, size, c.littleEndian);
        fit::FitByteReader fast(c.bytes);
        fit::FitValues values;
        // True means that the field was handled and its bytes consumed, not that a value exists.
        // For an invalid value nothing is stored under number 3, which corresponds to the empty
        // optional from the general reader.
        ASSERT_TRUE(fast.readSingleInteger(c.baseType, size, c.littleEndian, 3, values));
        EXPECT_EQ(fast.offset(), general.offset());
        const auto* actual = values.find(3);
        ASSERT_EQ(actual != nullptr, expected.has_value());
        if (actual != nullptr) {
            EXPECT_EQ(*actual, *expected);
        }
    }
    // Lists, texts, reals, 64-bit integers and fields cut short by the end of the data are left
    // to the general reader, with nothing read.
    const std::vector<std::uint8_t> four{1, 2, 3, 4};
    fit::FitByteReader reader(four);
    fit::FitValues values;
    // Four bytes of uint16 are two elements and therefore a list, which this reader declines.
    EXPECT_FALSE(reader.readSingleInteger(kUint16, 4, true, 3, values));
    EXPECT_FALSE(reader.readSingleInteger(0x07, 4, true, 3, values));
    EXPECT_FALSE(reader.readSingleInteger(0x88, 4, true, 3, values));
    // From offset 2 only two of the four bytes remain. A declined read must leave the offset alone
    // so that the general reader can start at the same place.
    reader.setOffset(2);
    EXPECT_FALSE(reader.readSingleInteger(kUint32, 4, true, 3, values));
    EXPECT_EQ(reader.offset(), 2u);
    EXPECT_TRUE(values.entries().empty());
}

// One FitValues serves every message of a file; what one message set must not show in the next.
TEST(FitValueReaderTest, ClearedValuesForgetEveryField) {
    fit::FitValues values;
    values.setInteger(3, 150);
    values.set(253, fit::FitValue{std::int64_t{1000}});
    values.set(fit::developerKey(0, 1), fit::FitValue{2.5});
    // Number 3 was set as an integer before; the later text must replace it rather than add an
    // entry, which leaves three entries instead of four.
    values.set(3, fit::FitValue{std::string("replaced")});
    ASSERT_EQ(values.entries().size(), 3u);
    EXPECT_EQ(*values.find(3), fit::FitValue{std::string("replaced")});
    EXPECT_EQ(*values.find(fit::developerKey(0, 1)), fit::FitValue{2.5});

    values.clear();
    EXPECT_EQ(values.find(3), nullptr);
    EXPECT_EQ(values.find(253), nullptr);
    EXPECT_EQ(values.find(fit::developerKey(0, 1)), nullptr);
    // Filling a different field after clear() must not bring the old value of number 3 back into
    // view.
    values.setInteger(4, 90);
    ASSERT_EQ(values.entries().size(), 1u);
    EXPECT_EQ(*values.find(4), fit::FitValue{std::int64_t{90}});
    EXPECT_EQ(values.find(3), nullptr);
}

// A definition of plain integer fields reads its messages from precomputed offsets; every such
// message, whole or cut short by the end of the data, must read as field by field.
TEST(FitValueReaderTest, IntegerMessagesReadAsFieldByField) {
    // Fields: 253 uint32, 0 sint32, 3 uint8, 6 uint16 (invalid), 3 again (a repeated number), 4
    // sint16.
    const std::vector<std::uint8_t> definitionBody = {
        0, 0, 20, 0, 6, 253, 4, 0x86, 0, 4, 0x85, 3, 1, 2, 6, 2, 0x84, 3, 1, 2, 4, 2, 0x83};
    // Little-endian, this reads as 253 = 0x40302010, 0 = -2, 3 = 150, 6 invalid, 3 again = 151 and
    // 4 = -32768. The sizes 4 + 4 + 1 + 2 + 1 + 2 add up to the 14 bytes expected in messageBytes.
    const std::vector<std::uint8_t> message = {0x10, 0x20, 0x30, 0x40, 0xFE, 0xFF, 0xFF,
                                               0xFF, 150,  0xFF, 0xFF, 151,  0x00, 0x80};
    for (const bool bigEndian : {false, true}) {
        std::vector<std::uint8_t> body = definitionBody;
        // Byte 1 selects the byte order, and the global number in bytes 2 and 3 must follow it,
        // hence the swap. The message bytes stay as they are and simply decode differently: the
        // last field becomes 128.
        body[1] = bigEndian ? 1 : 0;
        if (bigEndian) {
            std::swap(body[2], body[3]);
        }
        fit::FitByteReader definitionReader(body);
        auto planned = fit::FitMessageDefinition::read(definitionReader, false);
        ASSERT_TRUE(planned);
        ASSERT_EQ(planned->integerFields.size(), 6u);
        EXPECT_EQ(planned->messageBytes, message.size());
        fit::FitMessageDefinition plain = *planned;
        // With no integerFields the copy falls back to reading field by field, which gives a
        // reference result from the same definition.
        plain.integerFields.clear();
        // Cut 1 leaves half of the last field, cut 2 removes it, and cut 3 also removes the second
        // value for number 3.
        for (std::size_t cut = 0; cut <= 3; ++cut) {
            SCOPED_TRACE(::testing::Message() << "big-endian " << bigEndian << ", cut " << cut);
            const std::vector<std::uint8_t> bytes(message.begin(), message.end() - cut);
            fit::FitValues fastValues;
            // Leftovers that readValues itself has to discard: number 7 is not in the definition
            // and must vanish, and the text under 3 must give way to the integer.
            fastValues.set(3, fit::FitValue{std::string("left from an earlier message")});
            fastValues.set(7, fit::FitValue{2.5});
            fit::FitValues plainValues = fastValues;
            fit::FitByteReader fast(bytes);
            fit::FitByteReader general(bytes);
            planned->readValues(fast, {}, fastValues);
            plain.readValues(general, {}, plainValues);
            EXPECT_EQ(fast.offset(), general.offset());
            ASSERT_EQ(fastValues.entries().size(), plainValues.entries().size());
            for (std::size_t i = 0; i < fastValues.entries().size(); ++i) {
                EXPECT_EQ(fastValues.entries()[i], plainValues.entries()[i]);
            }
            EXPECT_EQ(fastValues.find(7), nullptr);
            EXPECT_EQ(fastValues.find(6), nullptr);  // invalid
        }
    }
    // Any other field, or a developer field, leaves the message to the field-by-field reader.
    const std::vector<std::uint8_t> withString = {0, 0, 20, 0, 2, 253, 4, 0x86, 1, 4, 0x07};
    fit::FitByteReader stringReader(withString);
    EXPECT_TRUE(fit::FitMessageDefinition::read(stringReader, false)->integerFields.empty());
    // One ordinary field is followed by a section with one developer field: number 0, size 1,
    // index 0. The true passed to read() announces that section, since its flag sits in the
    // message header, which is not part of this body.
    const std::vector<std::uint8_t> withDeveloper = {0, 0, 20, 0, 1, 253, 4, 0x86, 1, 0, 1, 0};
    fit::FitByteReader developerReader(withDeveloper);
    EXPECT_TRUE(fit::FitMessageDefinition::read(developerReader, true)->integerFields.empty());
}

TEST(FitRecordLoopTest, UnknownLocalTypesAreCountedAndResynchronised) {
    FitTestBuilder b;
    // 0x05 is a data header for local type 5, which is never defined. Of the seven unknown
    // messages, five get their own pair of diagnostics and the other two are only counted in the
    // summary.
    for (int i = 0; i < 7; ++i) {
        b.raw({0x05, 0x00});
    }
    const auto result = parserLoad(b.build());
    EXPECT_EQ(parserCountCode(result.diagnostics, "fit.data.unknown_definition"), 5);
    EXPECT_EQ(parserCountCode(result.diagnostics, "fit.data.resync_failed"), 5);
    const auto* summary = findCode(result.diagnostics, "fit.data.unknown_definition.summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->message,
              "Encountered 2 additional unknown-definition messages while resynchronizing FIT "
              "stream.");
    EXPECT_EQ(parserCountCode(result.diagnostics, "fit.no_usable_data"), 1);

    // An unknown message followed by a definition: the definition is found and used.
    FitTestBuilder found;
    // 0x03 starts data for an undefined local type. 0x11 and 0x22 lack the 0x40 bit that marks a
    // definition, so the scan can pass over them to the real definition behind.
    found.raw({0x03, 0x11, 0x22});
    defineBasicRecord(found).data(0, basicRecord(1000, 59.0, 30.0, 120));
    const auto recovered = parserLoad(found.build());
    EXPECT_EQ(parserCountCode(recovered.diagnostics, "fit.data.unknown_definition"), 1);
    EXPECT_EQ(parserCountCode(recovered.diagnostics, "fit.data.resync_failed"), 0);
    EXPECT_EQ(recovered.activity.points.size(), 1u);
}

TEST(FitRecordLoopTest, RememberedResyncScanFindsWhatThePlainScanFinds) {
    // A fixed seed makes each run produce the same streams, so a failure can be repeated. Unsigned
    // overflow wraps by definition, and the upper 16 bits are used as the random value.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (int stream = 0; stream < 40; ++stream) {
        std::vector<std::uint8_t> bytes(3000 + next() % 3000);
        for (auto& byte : bytes) {
            // Mostly bytes that are no candidate, some definition-like runs.
            const auto r = next() % 16;
            byte = r < 10   ? static_cast<std::uint8_t>(next() % 0x40)
                   : r < 12 ? static_cast<std::uint8_t>(0x40 | next() % 0x40)
                            : 0;
        }
        const std::size_t limit = bytes.size() - next() % 50;
        // The memo carries over between scans of one stream, which is what this test exercises. It
        // starts at 0 again for each stream because what it remembers concerns other bytes.
        std::size_t memo = 0;
        std::size_t from = 0;
        while (from < limit) {
            const auto plain = fit::findResyncDefinition(bytes, from, limit, nullptr);
            const auto remembered = fit::findResyncDefinition(bytes, from, limit, &memo);
            ASSERT_EQ(plain.has_value(), remembered.has_value()) << stream << " at " << from;
            if (plain) {
                ASSERT_EQ(plain->candidate, remembered->candidate);
                ASSERT_EQ(plain->end, remembered->end);
                from = plain->end + next() % 8;
            } else {
                // Small steps of 1 to 3 bytes make successive scans cover nearly the same range,
                // where a wrongly remembered result would show up against the plain scan.
                from += 1 + next() % 3;
            }
        }
    }
}

TEST(FitRecordLoopTest, ZeroFilledDataEndsWithSummariesAndNoCrash) {
    FitTestBuilder b;
    // The 16 bytes left out are the 14-byte header and the 2-byte trailer, so the file is exactly
    // 2^20 bytes long. Each zero byte looks like a data header for the undefined local type 0.
    b.raw(std::vector<std::uint8_t>(1048576 - 16, 0));
    const auto bytes = b.build();
    ASSERT_EQ(bytes.size(), 1048576u);
    const auto result = parserLoad(bytes);
    EXPECT_EQ(parserCountCode(result.diagnostics, "fit.data.unknown_definition"), 5);
    EXPECT_EQ(parserCountCode(result.diagnostics, "fit.data.resync_failed"), 5);
    EXPECT_EQ(parserCountCode(result.diagnostics, "fit.no_usable_data"), 1);
    ASSERT_FALSE(result.diagnostics.empty());
    // The 1048560 data bytes are used up two per unknown message, giving 524280; minus the five
    // reported singly, 524275 remain. The summary must also be the last diagnostic.
    EXPECT_EQ(result.diagnostics.back().message,
              "Encountered 524275 additional unknown-definition messages while resynchronizing "
              "FIT stream.");
}

}  // namespace
}  // namespace korvalt
