// Activity files in the encodings devices and sites write besides UTF-8: UTF-16 with a byte
// order mark, and GPX declared as ISO-8859-1 or windows-1252.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "activity_files/api/activity_files_facade.h"
#include "base/atomic_file_writer.h"
#include "core/import/activity_import.h"

namespace korvalt {
namespace {

std::string fixture(const std::string& name) {
    const auto text =
        readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/activity/encodings/" + name);
    EXPECT_TRUE(text.has_value()) << name;
    return text.value_or("");
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string errorOf(const std::string& text, std::optional<ActivityImportFormat> format = {}) {
    try {
        importGpxOrFit(bytesOf(text), format);
    } catch (const ActivityImportException& e) {
        return e.displayText();
    }
    return "imported";
}

TEST(ActivityEncodingTest, Utf16GpxWithItsMarkIsDetectedAndImportedWithItsPoints) {
    const std::string text = fixture("utf16le_bom.gpx");
    EXPECT_EQ(detectActivityImportFormat(bytesOf(text)), ActivityImportFormat::gpx);
    const ImportedActivity a = importGpxOrFit(bytesOf(text));
    ASSERT_EQ(a.samples.size(), 2u);
    EXPECT_DOUBLE_EQ(a.samples[1].lat, 60.2);
    const auto loaded = ActivityFiles::load(bytesOf(text), ActivityFileFormat::gpx);
    EXPECT_EQ(loaded.activity.gpxTrackName, "Lähtö");
    // A window that ends inside a surrogate pair still finds the root.
    std::string cut = "\xFF\xFE";
    for (char c : std::string("<!--")) {
        cut += c;
        cut += '\0';
    }
    while (cut.size() < 508) {
        cut += std::string("\x3D\xD8\x00\xDE", 4);  // U+1F600 as a UTF-16 LE pair
    }
    cut.insert(4, std::string("<\0g\0p\0x\0 \0", 10));
    cut.resize(511);
    EXPECT_EQ(detectActivityImportFormat(bytesOf(cut)), ActivityImportFormat::gpx);
}

TEST(ActivityEncodingTest, DeclaredLatin1GpxReadsItsLettersAndOtherDeclarationsStayStrictUtf8) {
    const auto name = [](const std::string& text) {
        const auto r = ActivityFiles::load(bytesOf(text), ActivityFileFormat::gpx);
        if (r.hasErrors()) {
            return "error: " + r.diagnostics.front().message.substr(0, 60);
        }
        return r.activity.gpxTrackName.value_or("none");
    };
    EXPECT_EQ(name(fixture("latin1_declared.gpx")), "Sörnäinen");
    EXPECT_EQ(importGpxOrFit(bytesOf(fixture("latin1_declared.gpx"))).samples.size(), 1u);

    const auto gpx = [](const std::string& declaration, const std::string& trackName) {
        return "<?xml version=\"1.0\" " + declaration + "?><gpx><trk><name>" + trackName +
               "</name></trk></gpx>";
    };
    struct Case {
        std::string declaration;
        std::string trackName;  // raw bytes
        std::string expected;
    };
    const std::vector<Case> cases{
        {"encoding='iso-8859-1'", "\xF6", "ö"},
        {"encoding = \"Windows-1252\"", "\x80 \x9A \x81", "€ š \xC2\x81"},
        {"encoding=\"ISO-8859-1\"", "\x80", "\xC2\x80"},
        {"encoding=\"UTF-8\"", "\xF6",
         "error: Failed to parse GPX payload: Invalid UTF-8 byte 0xF6 at offs"},
        {"encoding=\"ISO-8859-15\"", "\xF6",
         "error: Failed to parse GPX payload: Invalid UTF-8 byte 0xF6 at offs"},
        {"standalone=\"yes\"", "ö", "ö"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name(gpx(c.declaration, c.trackName)), c.expected) << c.declaration;
    }
}

TEST(ActivityEncodingTest, FilesThatFailedBeforeStillFail) {
    // Declared ISO-8859-1 but no GPX: still not detected, and not a GPX when asked to be one.
    const std::string notGpx = fixture("latin1_not_gpx.xml");
    EXPECT_EQ(errorOf(notGpx),
              "ActivityImportException: Cannot detect GPX or FIT (need .FIT signature or <gpx> "
              "root)");
    EXPECT_EQ(errorOf(notGpx, ActivityImportFormat::gpx),
              "ActivityImportException: Activity has no track points");

    // Latin-1 letters without a declaration are malformed UTF-8, named with their offset.
    const std::string undeclared = fixture("latin1_undeclared.gpx");
    const auto offset = undeclared.find('\xF6');
    const auto r = ActivityFiles::load(bytesOf(undeclared), ActivityFileFormat::gpx);
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_EQ(r.diagnostics.front().code, "parser.format_exception");
    EXPECT_EQ(r.diagnostics.front().message.rfind("Failed to parse GPX payload: Invalid UTF-8 "
                                                  "byte 0xF6 at offset " +
                                                      std::to_string(offset) + ". Hint:",
                                                  0),
              0u);
    EXPECT_TRUE(r.activity.points.empty());
}

// Borrowed bytes and a payload handed over read the same, whatever the encoding.
TEST(ActivityEncodingTest, BorrowedAndHandedOverPayloadsReadTheSame) {
    for (const char* name : {"utf16le_bom.gpx", "latin1_declared.gpx", "latin1_not_gpx.xml",
                             "latin1_undeclared.gpx"}) {
        const std::string text = fixture(name);
        const auto borrowed = ActivityFiles::load(bytesOf(text), ActivityFileFormat::gpx);
        const auto owned = ActivityFiles::load(std::string(text), ActivityFileFormat::gpx);
        EXPECT_EQ(borrowed.activity, owned.activity) << name;
        EXPECT_EQ(borrowed.diagnostics, owned.diagnostics) << name;
    }
}

}  // namespace
}  // namespace korvalt
