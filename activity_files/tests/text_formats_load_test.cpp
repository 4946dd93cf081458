/*
 * Loads one small document each of TCX, CSV and GeoJSON through ActivityFiles::load to check that
 * the formats treat text encodings alike. One test writes the text again as UTF-16 and UTF-32 with
 * a byte order mark and compares the result with the UTF-8 load. The other breaks a single
 * character and expects one error and an empty activity.
 */
#include <gtest/gtest.h>

#include "activity_files/api/activity_files_facade.h"
#include "activity_files/tests/test_bytes.h"

namespace korvalt {
namespace {

struct FormatCase {
    ActivityFileFormat format;
    std::string text;  // holds U+00E9 and U+1F600, so every decoder has work
    // The node path expected on a failure; it also names the case when an expectation fails.
    const char* node;
    const char* messageStart;
};

std::vector<FormatCase> formatCases() {
    return {
        {ActivityFileFormat::tcx,
         "<TrainingCenterDatabase><Activities><Activity Sport=\"Running\">"
         "<Notes>Caf\xC3\xA9 \xF0\x9F\x98\x80</Notes><Lap><Track><Trackpoint>"
         "<Time>2024-05-01T10:00:00Z</Time><Position><LatitudeDegrees>60</LatitudeDegrees>"
         "<LongitudeDegrees>25</LongitudeDegrees></Position></Trackpoint></Track></Lap>"
         "</Activity></Activities></TrainingCenterDatabase>",
         "tcx.document", "Failed to parse TCX payload: "},
        {ActivityFileFormat::csv,
         "timestamp,latitude,longitude,sport,caf\xC3\xA9 \xF0\x9F\x98\x80\n"
         "2024-05-01T10:00:00Z,60,25,running,4\n",
         "csv.document", "Failed to parse CSV payload: "},
        {ActivityFileFormat::geojson,
         "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[25,60]},"
         "\"properties\":{\"name\":\"Caf\xC3\xA9 \xF0\x9F\x98\x80\"}}",
         "geojson.document", "Failed to parse GEOJSON payload: "},
    };
}

TEST(TextFormatsLoadTest, MarkedEncodingsReadLikeUtf8) {
    for (const auto& c : formatCases()) {
        // The UTF-8 load is checked by itself first, since two loads that both came out empty
        // would compare equal.
        const auto reference = ActivityFiles::load(testing::bytesOf(c.text), c.format);
        EXPECT_TRUE(reference.diagnostics.empty()) << c.node;
        ASSERT_EQ(reference.activity.points.size(), 1u) << c.node;
        for (const auto& bytes : {testing::utf16(c.text, false), testing::utf16(c.text, true),
                                  testing::utf32LittleEndian(c.text)}) {
            const auto result = ActivityFiles::load(bytes, c.format);
            EXPECT_TRUE(result.diagnostics.empty()) << c.node;
            EXPECT_EQ(result.activity, reference.activity) << c.node;
        }
    }
}

TEST(TextFormatsLoadTest, MalformedUtf8IsOneFormatFailure) {
    for (const auto& c : formatCases()) {
        std::string text = c.text;
        // C3 announces one continuation byte, and 28 is not one. Every text holds C3 A9, so the
        // search always finds a place to replace.
        text.replace(text.find("\xC3\xA9"), 2, "\xC3\x28");
        const auto result = ActivityFiles::load(testing::bytesOf(text), c.format);
        EXPECT_TRUE(result.hasErrors());
        EXPECT_EQ(result.activity, RawActivity{});
        ASSERT_EQ(result.diagnostics.size(), 1u);
        // The code is the same for the three formats; only the node path and the start of the
        // message tell which one failed.
        EXPECT_EQ(result.diagnostics[0].code, "parser.format_exception");
        EXPECT_EQ(result.diagnostics[0].node->path, c.node);
        EXPECT_TRUE(result.diagnostics[0].message.starts_with(c.messageStart))
            << result.diagnostics[0].message;
    }
}

}  // namespace
}  // namespace korvalt
