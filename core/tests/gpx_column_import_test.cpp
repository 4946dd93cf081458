// A GPX file is imported in one pass straight into the sample columns, without the activity the
// reader would build. It must import exactly as reading the whole activity and converting it does:
// every committed GPX file, the fuzz corpora, and small files for the cases where the columns
// must hand over to the whole read (times that go back, two values of one channel on a point).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "activity_files/api/activity_files_facade.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "core/import/activity_import.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;

// What an import gave: the activity, or the failure's message and details.
struct ColumnImportOutcome {
    // One side is filled: a successful import leaves failure empty, and a failed one leaves
    // activity without a value.
    std::optional<ImportedActivity> activity;
    std::string failure;

    // Compares the activity and the failure text together, so two imports that both fail still
    // differ if their messages do.
    friend bool operator==(const ColumnImportOutcome&, const ColumnImportOutcome&) = default;
};

// The details are joined into the text, so a difference in a single parse error is enough to tell
// two failures apart.
std::string columnImportFailureText(const ActivityImportException& e) {
    std::string text = e.message();
    for (const auto& d : e.details()) {
        text += " | " + d;
    }
    return text;
}

// The import of the fast path, as the application calls it.
ColumnImportOutcome columnImport(std::span<const std::uint8_t> bytes) {
    // The two expected exception types become outcomes, and the "FormatError " prefix keeps them
    // distinct even when their messages are equal. Another exception type passes through and fails
    // the test.
    try {
        return {importGpxOrFit(bytes, ActivityImportFormat::gpx), {}};
    } catch (const ActivityImportException& e) {
        return {std::nullopt, columnImportFailureText(e)};
    } catch (const FormatError& e) {
        return {std::nullopt, std::string("FormatError ") + e.what()};
    }
}

// The whole activity read, then converted.
ColumnImportOutcome wholeImport(std::span<const std::uint8_t> bytes) {
    try {
        const ActivityLoadResult loaded = ActivityFiles::load(bytes, ActivityFileFormat::gpx);
        // The reader reports problems as diagnostics and still returns an activity, so errors have
        // to be turned into a failure here. Diagnostics of other severities are left out and do
        // not affect the comparison.
        std::vector<std::string> errors;
        for (const ParseDiagnostic& d : loaded.diagnostics) {
            if (d.severity == ParseSeverity::error) {
                errors.push_back(d.message);
            }
        }
        // Caught a few lines below and formatted like the failure of the fast path, so the wording
        // of this message is part of what must match.
        if (!errors.empty()) {
            throw ActivityImportException("Failed to parse GPX", errors);
        }
        return {importedActivityFromRaw(loaded.activity, ActivityImportFormat::gpx), {}};
    } catch (const ActivityImportException& e) {
        return {std::nullopt, columnImportFailureText(e)};
    } catch (const FormatError& e) {
        return {std::nullopt, std::string("FormatError ") + e.what()};
    }
}

// The span borrows the string's memory, so the string must outlive its use; the callers pass
// strings that are held in variables.
std::span<const std::uint8_t> columnBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Declares the prefix t that columnPoint uses for its extension elements; without it those names
// would have no namespace bound to them.
std::string columnGpx(const std::string& tracks) {
    return "<gpx xmlns:t=\"urn:tpx\">" + tracks + "</gpx>";
}

// An empty argument leaves its element out entirely, which is how a case makes an untimed point.
// The position is the same for each point, so the cases differ in times, samples and elevation.
std::string columnPoint(const std::string& time, const std::string& extensions = "",
                        const std::string& ele = "") {
    std::string p = "<trkpt lat=\"60.1\" lon=\"24.9\">";
    if (!ele.empty()) {
        p += "<ele>" + ele + "</ele>";
    }
    if (!time.empty()) {
        p += "<time>" + time + "</time>";
    }
    if (!extensions.empty()) {
        p += "<extensions><t:TrackPointExtension>" + extensions +
             "</t:TrackPointExtension></extensions>";
    }
    return p + "</trkpt>";
}

// Splits the count into minutes and seconds, so 65 gives 2024-05-01T10:01:05Z. The result is a
// valid time for 0 to 3599.
std::string columnTime(int second) {
    char text[32];
    std::snprintf(text, sizeof text, "2024-05-01T10:%02d:%02dZ", second / 60, second % 60);
    return text;
}

TEST(GpxColumnImportTest, ImportsEveryCommittedGpxFileAsTheWholeReadDoes) {
    const fs::path source(KORVALT_SOURCE_DIR);
    std::vector<fs::path> files;
    for (const fs::path& dir :
         {source / "testdata/activity/gpx", source / "testdata/activity/encodings",
          source / "fuzz/corpus/activity_gpx", source / "fuzz/corpus/activity_import"}) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            files.push_back(entry.path());
        }
    }
    // A directory is listed in no defined order; sorting keeps the order of reported failures the
    // same from run to run.
    std::sort(files.begin(), files.end());
    // Guards against a wrong or nearly empty source folder, where the loop below would compare
    // almost nothing and still pass.
    ASSERT_GT(files.size(), 100u);
    std::size_t imported = 0;
    for (const fs::path& file : files) {
        const auto bytes = readFileBytes(file);
        ASSERT_TRUE(bytes.has_value());
        // Both imports are told that the bytes are GPX, whatever the file holds, so input that
        // cannot be read is compared by its failure text.
        const ColumnImportOutcome columns = columnImport(columnBytes(*bytes));
        const ColumnImportOutcome whole = wholeImport(columnBytes(*bytes));
        EXPECT_TRUE(columns == whole)
            << file << ": [" << columns.failure << "] vs [" << whole.failure << "]";
        imported += columns.activity ? 1 : 0;
    }
    // Two matching failures also count as equal, so without this minimum the test could pass with
    // no file imported at all.
    EXPECT_GT(imported, 10u);
}

TEST(GpxColumnImportTest, HandsOverToTheWholeReadWhereTheColumnsCannotAnswer) {
    const std::string hr = "<t:hr>120</t:hr>";
    // The cases state no expected values; the whole read is the reference. In the tie case the
    // point at 2 s lies 2 s from both the 120 at 0 s and the 140 at 4 s, so the two paths must
    // settle the tie alike. In the sparse case the point at 7 s is 3 s from the sample at 4 s,
    // whereas the one at 30 s is 14 s from the last sample, at 16 s, well past the 5 s mark.
    const struct {
        const char* name;
        // A full document per case, since the order of points and tracks matters as much as their
        // content. The last case never closes its trkseg, so the paths must agree on how broken
        // input ends even after a good point has been read.
        std::string text;
    } cases[] = {
        {"times going back",
         columnGpx("<trk><trkseg>" + columnPoint(columnTime(5), "<t:hr>150</t:hr>") +
                   columnPoint(columnTime(1), hr) + columnPoint(columnTime(3)) +
                   "</trkseg></trk>")},
        {"two heart rates on one point",
         columnGpx("<trk><trkseg>" + columnPoint(columnTime(1), "<t:hr>90</t:hr>" + hr) +
                   columnPoint(columnTime(2)) + "</trkseg></trk>")},
        {"cad and cadence on one point",
         columnGpx("<trk><trkseg>" +
                   columnPoint(columnTime(1), "<t:cad>80</t:cad><t:cadence>90</t:cadence>") +
                   "</trkseg></trk>")},
        {"points of one time with different samples",
         columnGpx("<trk><trkseg>" + columnPoint(columnTime(1)) +
                   columnPoint(columnTime(2), "<t:hr>100</t:hr>") + columnPoint(columnTime(2), hr) +
                   columnPoint(columnTime(2)) + columnPoint(columnTime(9)) + "</trkseg></trk>")},
        {"sparse samples, near and beyond 5 s",
         columnGpx("<trk><trkseg>" + columnPoint(columnTime(0)) + columnPoint(columnTime(4), hr) +
                   columnPoint(columnTime(7)) + columnPoint(columnTime(14)) +
                   columnPoint(columnTime(16), "<t:hr>130</t:hr>") + columnPoint(columnTime(19)) +
                   columnPoint(columnTime(30)) + "</trkseg></trk>")},
        {"a tie between the samples before and after",
         columnGpx("<trk><trkseg>" + columnPoint(columnTime(0), hr) + columnPoint(columnTime(2)) +
                   columnPoint(columnTime(4), "<t:hr>140</t:hr>") + "</trkseg></trk>")},
        {"untimed, epoch and unreadable times among timed points",
         columnGpx("<trk><trkseg>" + columnPoint("", hr, "5") +
                   columnPoint("1970-01-01T00:00:00Z", hr) + columnPoint("soon", hr) +
                   columnPoint(columnTime(3), "", "7") +
                   columnPoint(columnTime(4), "<t:hr>x</t:hr>") + "</trkseg></trk>")},
        {"every point untimed",
         columnGpx("<trk><trkseg>" + columnPoint("") + columnPoint("", hr) + "</trkseg></trk>")},
        {"the sport of a later track, points of the first only",
         columnGpx("<trk><type> </type><trkseg>" + columnPoint(columnTime(1)) +
                   "</trkseg></trk><trk><type>Bike</type><trkseg>" +
                   columnPoint(columnTime(2), hr) + "</trkseg></trk>")},
        {"a track type that is no sport word",
         columnGpx("<trk><type> MTB </type><trkseg>" + columnPoint(columnTime(1), "", "3") +
                   columnPoint(columnTime(2), "", "1") + "</trkseg></trk>")},
        {"broken markup after the points",
         columnGpx("<trk><trkseg>" + columnPoint(columnTime(1)) + "</trk>")},
    };
    for (const auto& c : cases) {
        // The imports in the message run again just when the comparison fails, as the streamed
        // part is not evaluated on success.
        EXPECT_TRUE(columnImport(columnBytes(c.text)) == wholeImport(columnBytes(c.text)))
            << c.name << ": [" << columnImport(columnBytes(c.text)).failure << "] vs ["
            << wholeImport(columnBytes(c.text)).failure << "]";
    }
}

}  // namespace
}  // namespace korvalt
