#include "activity_files/api/activity_files_facade.h"

#include <gtest/gtest.h>

#include "activity_files/parse/activity_parser.h"
#include "activity_files/tests/test_bytes.h"
#include "base/errors.h"

namespace korvalt {
namespace {

using testing::Bytes;
using testing::bytesOf;

// U+1F600 lies beyond the 16-bit range, so it needs a surrogate pair in UTF-16.
const std::string kSmileGpx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"test\"><trk><name>Run \xF0\x9F\x98\x80 \xC3\xA9</name><trkseg>"
    "<trkpt lat=\"59.0\" lon=\"30.5\"><time>2024-05-01T10:00:00Z</time></trkpt>"
    "<trkpt lat=\"59.001\" lon=\"30.5\"><time>2024-05-01T10:00:01Z</time></trkpt>"
    "</trkseg></trk></gpx>";

void expectFormatFailure(const ActivityLoadResult& result, const char* what) {
    EXPECT_TRUE(result.hasErrors()) << what;
    EXPECT_EQ(result.activity, RawActivity{}) << what;
    ASSERT_EQ(result.diagnostics.size(), 1u) << what;
    const auto& d = result.diagnostics[0];
    EXPECT_EQ(d.severity, ParseSeverity::error);
    EXPECT_EQ(d.code, "parser.format_exception");
    ASSERT_TRUE(d.node.has_value());
    EXPECT_EQ(d.node->path, "gpx.document");
    EXPECT_FALSE(d.node->index.has_value());
    EXPECT_TRUE(d.message.starts_with("Failed to parse GPX payload: ")) << d.message;
    EXPECT_NE(d.message.find(". Hint: For GPX/TCX/CSV/GeoJSON, ensure the text encoding"),
              std::string::npos);
}

TEST(ActivityFilesLoadTest, DecodesEveryMarkedEncodingToTheSameActivity) {
    const auto reference = ActivityFiles::load(bytesOf(kSmileGpx), ActivityFileFormat::gpx);
    ASSERT_TRUE(reference.diagnostics.empty());
    ASSERT_EQ(reference.activity.points.size(), 2u);
    EXPECT_EQ(reference.activity.gpxTrackName, "Run \xF0\x9F\x98\x80 \xC3\xA9");
    EXPECT_EQ(reference.format, ActivityFileFormat::gpx);
    EXPECT_EQ(reference.source, "bytes");

    std::string declaredUtf16 = kSmileGpx;
    declaredUtf16.replace(declaredUtf16.find("UTF-8"), 5, "UTF-16");
    Bytes withUtf8Mark{0xEF, 0xBB, 0xBF};
    withUtf8Mark.insert(withUtf8Mark.end(), kSmileGpx.begin(), kSmileGpx.end());
    const std::pair<const char*, Bytes> variants[] = {
        {"UTF-8 with mark", withUtf8Mark},
        {"UTF-16LE", testing::utf16(kSmileGpx, false)},
        {"UTF-16BE declared", testing::utf16(declaredUtf16, true)},
        {"UTF-32LE", testing::utf32LittleEndian(kSmileGpx)},
    };
    for (const auto& [what, bytes] : variants) {
        const auto result = ActivityFiles::load(bytes, ActivityFileFormat::gpx);
        EXPECT_TRUE(result.diagnostics.empty()) << what;
        EXPECT_EQ(result.activity, reference.activity) << what;
    }
}

TEST(ActivityFilesLoadTest, ZeroUnitsVanishAndAZeroInsideASurrogatePairKeepsThePair) {
    Bytes bytes = testing::utf16(kSmileGpx, false);
    // Put a zero unit between the two halves of the pair, and one after the first character
    // (right after the mark it would make FF FE 00 00, the UTF-32 mark).
    const std::size_t nameAt = 2 + 2 * kSmileGpx.find("\xF0\x9F\x98\x80");
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(nameAt + 2), {0, 0});
    bytes.insert(bytes.begin() + 4, {0, 0});
    const auto result = ActivityFiles::load(bytes, ActivityFileFormat::gpx);
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_EQ(result.activity.gpxTrackName, "Run \xF0\x9F\x98\x80 \xC3\xA9");
}

TEST(ActivityFilesLoadTest, BadTextBecomesOneFormatDiagnostic) {
    std::string malformed = kSmileGpx;
    malformed.replace(malformed.find("Run"), 3, "R\xC3\x28");
    Bytes utf32 = testing::utf32LittleEndian(kSmileGpx);
    utf32.insert(utf32.begin() + 8, {0x00, 0x00, 0x11, 0x00});  // 0x110000
    Bytes loneHigh = testing::utf16(kSmileGpx, false);
    loneHigh.insert(loneHigh.begin() + 10, {0x00, 0xD8});  // D800 before '<'
    Bytes loneLow32 = testing::utf32LittleEndian(kSmileGpx);
    loneLow32.insert(loneLow32.begin() + 8, {0x00, 0xDC, 0x00, 0x00});
    const std::pair<const char*, Bytes> cases[] = {
        {"C3 28 in UTF-8", bytesOf(malformed)},
        {"UTF-32 unit above U+10FFFF", utf32},
        {"lone UTF-16 surrogate", loneHigh},
        {"UTF-32 surrogate", loneLow32},
        {"overlong UTF-8", bytesOf("<gpx>\xC0\xAF</gpx>")},
        {"encoded surrogate in UTF-8", bytesOf("<gpx>\xED\xA0\x80</gpx>")},
        {"truncated UTF-8", bytesOf("<gpx>\xE2\x82")},
    };
    for (const auto& [what, bytes] : cases) {
        expectFormatFailure(ActivityFiles::load(bytes, ActivityFileFormat::gpx), what);
    }
}

TEST(ActivityFilesLoadTest, RefusesPayloadsOverSixtyFourMebibytes) {
    std::string text = kSmileGpx;
    text.resize(ActivityFiles::maxPayloadBytes, ' ');
    Bytes bytes = bytesOf(text);
    const auto result = ActivityFiles::load(bytes, ActivityFileFormat::gpx);
    EXPECT_EQ(result.activity.points.size(), 2u);

    bytes.push_back(' ');
    try {
        (void)ActivityFiles::load(bytes, ActivityFileFormat::gpx);
        FAIL() << "no error";
    } catch (const SizeBoundError& e) {
        // Told in megabytes, rounded up so that one byte over never reads as the bound; the
        // advice names only what a user can do, as the loader offers no other call.
        EXPECT_STREQ(e.what(),
                     "Payload takes 64.1 MB, more than 64 MB. Export a shorter part of the "
                     "activity, or split the file, and load that instead.");
        // What a screen needs to say it in its own language.
        EXPECT_EQ(e.part(), ActivityFiles::kPayloadPart);
        EXPECT_EQ(e.bytes(), ActivityFiles::maxPayloadBytes + 1);
        EXPECT_EQ(e.bound(), ActivityFiles::maxPayloadBytes);
    }
}

TEST(ActivityFilesLoadTest, OnlyErrorsCountAsErrors) {
    const std::string warned =
        "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/><trkpt lat=\"x\" lon=\"2\"/></trkseg></trk>"
        "<trk/></gpx>";
    const auto result = ActivityFiles::load(bytesOf(warned), ActivityFileFormat::gpx);
    ASSERT_EQ(result.diagnostics.size(), 3u);  // missing time, missing coordinates, multi-track
    EXPECT_FALSE(result.hasErrors());
    EXPECT_EQ(DiagnosticsFormatter(result.diagnostics).count(), 0);

    const auto broken = ActivityFiles::load(bytesOf("<gpx>"), ActivityFileFormat::gpx);
    EXPECT_TRUE(broken.hasErrors());
    std::vector<ParseDiagnostic> mixed = result.diagnostics;
    mixed.push_back(broken.diagnostics.front());
    mixed.push_back(broken.diagnostics.front());
    EXPECT_EQ(DiagnosticsFormatter(mixed).count(), 2);
    EXPECT_TRUE(DiagnosticsFormatter(mixed).hasErrors());
}

TEST(ActivityFilesLoadTest, ParseBytesDecodesStrictUtf8) {
    Bytes withMark{0xEF, 0xBB, 0xBF};
    withMark.insert(withMark.end(), kSmileGpx.begin(), kSmileGpx.end());
    const auto result = ActivityParser::parseBytes(withMark, ActivityFileFormat::gpx);
    EXPECT_EQ(result.activity.gpxTrackName, "Run \xF0\x9F\x98\x80 \xC3\xA9");
    EXPECT_THROW(
        (void)ActivityParser::parseBytes(bytesOf("<gpx>\xFF</gpx>"), ActivityFileFormat::gpx),
        FormatError);
}

}  // namespace
}  // namespace korvalt
