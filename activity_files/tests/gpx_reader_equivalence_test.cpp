// The GPX reader reads in one streaming pass instead of walking a document tree. Every committed
// GPX file must read the same both ways: the fixtures under testdata/ and the fuzz corpora, which
// hold broken markup, references, odd encodings and deep nesting. Kept while the tree reader is
// kept as the oracle; after that the golden dumps hold the behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "activity_files/parse/gpx_parser.h"
#include "activity_files/parse/text_decoding.h"
#include "activity_files/tests/gpx_tree_reference.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;

// The text the loader hands the GPX reader: decoded by its byte order mark or declared
// single-byte encoding, else checked as UTF-8. None when the loader refuses it before reading.
std::optional<std::string> equivalenceDecodedText(const std::string& bytes) {
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    try {
        if (const auto encoding = detectByteOrderMark(view)) {
            return decodeMarkedText(view, *encoding);
        }
        if (const auto declared = detectDeclaredSingleByteEncoding(view)) {
            return decodeSingleByteText(view, *declared);
        }
        return std::string(viewStrictUtf8(view));
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

std::vector<fs::path> equivalenceInputs() {
    const fs::path source(KORVALT_SOURCE_DIR);
    std::vector<fs::path> files;
    for (const fs::path& dir :
         {source / "testdata/activity/gpx", source / "testdata/activity/encodings",
          source / "testdata/e2e", source / "fuzz/corpus/activity_gpx",
          source / "fuzz/corpus/activity_import"}) {
        if (!fs::is_directory(dir)) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            // The import corpus holds FIT files too; everything else there may be GPX.
            if (entry.is_regular_file() &&
                (dir.filename() != "e2e" || entry.path().extension() == ".gpx")) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string equivalenceFirstDifference(const ActivityParseResult& tree,
                                       const ActivityParseResult& stream) {
    if (tree.diagnostics.size() != stream.diagnostics.size()) {
        return "diagnostics " + std::to_string(tree.diagnostics.size()) + " vs " +
               std::to_string(stream.diagnostics.size()) +
               (tree.diagnostics.empty() ? "" : ": tree [" + tree.diagnostics[0].message + "]") +
               (stream.diagnostics.empty() ? ""
                                           : " stream [" + stream.diagnostics[0].message + "]");
    }
    for (std::size_t i = 0; i < tree.diagnostics.size(); ++i) {
        if (!(tree.diagnostics[i] == stream.diagnostics[i])) {
            return "diagnostic " + std::to_string(i) + ": tree [" + tree.diagnostics[i].code + " " +
                   tree.diagnostics[i].message + "] stream [" + stream.diagnostics[i].code + " " +
                   stream.diagnostics[i].message + "]";
        }
    }
    const RawActivity& a = tree.activity;
    const RawActivity& b = stream.activity;
    if (a.points != b.points) {
        return "points " + std::to_string(a.points.size()) + " vs " +
               std::to_string(b.points.size());
    }
    if (a.channels != b.channels) {
        return "channels";
    }
    if (a.laps != b.laps) {
        return "laps";
    }
    return "other values of the activity";
}

TEST(GpxReaderEquivalenceTest, EveryCommittedGpxFileReadsAsTheTreeReaderReadIt) {
    const std::vector<fs::path> files = equivalenceInputs();
    ASSERT_GT(files.size(), 100u);
    const GpxParser stream;
    std::size_t compared = 0;
    for (const fs::path& file : files) {
        const auto bytes = readFileBytes(file);
        ASSERT_TRUE(bytes.has_value()) << file;
        const auto text = equivalenceDecodedText(*bytes);
        if (!text) {
            continue;
        }
        ++compared;
        const ActivityParseResult tree = gpx_tree_reference::parseGpxTree(*text);
        const ActivityParseResult streamed = stream.parse(*text);
        EXPECT_TRUE(tree.activity == streamed.activity && tree.diagnostics == streamed.diagnostics)
            << file << ": " << equivalenceFirstDifference(tree, streamed);
    }
    EXPECT_GT(compared, 100u);
}

}  // namespace
}  // namespace korvalt
