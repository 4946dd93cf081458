// Inputs built to exhaust time, memory or stack: each must get the reader's own answer quickly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "activity_files/api/activity_files_facade.h"
#include "activity_files/tests/fit_test_builder.h"
#include "activity_files/tests/test_bytes.h"
#include "base/errors.h"

namespace korvalt {
namespace {

using testing::bytesOf;
using testing::FitTestBuilder;

long hostileCountCode(const std::vector<ParseDiagnostic>& diagnostics, std::string_view code) {
    return std::count_if(diagnostics.begin(), diagnostics.end(),
                         [&](const ParseDiagnostic& d) { return d.code == code; });
}

TEST(HostileActivityInputTest, ZeroFilledFitUpToThePayloadLimitIsReadAndOneMoreByteRefused) {
    // A valid 14-byte header and trailer around zeros: every zero byte names an undefined local
    // message type, which must not turn into one diagnostic or one resync scan per byte.
    constexpr std::size_t kFraming = 16;
    FitTestBuilder b;
    b.raw(std::vector<std::uint8_t>(ActivityFiles::maxPayloadBytes - kFraming, 0));
    auto bytes = b.build();
    ASSERT_EQ(bytes.size(), ActivityFiles::maxPayloadBytes);
    const auto result = ActivityFiles::load(bytes, ActivityFileFormat::fit);
    EXPECT_TRUE(result.activity.points.empty());
    EXPECT_EQ(hostileCountCode(result.diagnostics, "fit.no_usable_data"), 1);
    EXPECT_LT(result.diagnostics.size(), 100u);

    // 64 MiB of zeros after the header is over the limit as a whole.
    FitTestBuilder over;
    over.raw(std::vector<std::uint8_t>(ActivityFiles::maxPayloadBytes, 0));
    bytes = over.build();
    try {
        (void)ActivityFiles::load(bytes, ActivityFileFormat::fit);
        FAIL() << "no error";
    } catch (const FormatError& e) {
        EXPECT_TRUE(
            std::string_view(e.what()).starts_with("Payload takes 64.1 MB, more than 64 MB."))
            << e.what();
    }
}

TEST(HostileActivityInputTest, GpxNestedAHundredThousandElementsDeepIsReadWithoutRecursion) {
    constexpr int kDepth = 100'000;
    std::string open;
    std::string close;
    for (int i = 0; i < kDepth; ++i) {
        open += "<e>";
        close += "</e>";
    }
    const std::string point =
        "<trkpt lat=\"1\" lon=\"2\"><time>2024-05-01T10:00:00Z</time>"
        "<extensions>" +
        open + "x" + close + "</extensions></trkpt>";
    const std::string gpx = "<gpx version=\"1.1\">" + open + close + "<trk><trkseg>" + point +
                            "</trkseg></trk>" + "<metadata><name>" + open + close +
                            "</name></metadata></gpx>";
    const auto result = ActivityFiles::load(bytesOf(gpx), ActivityFileFormat::gpx);
    ASSERT_EQ(result.activity.points.size(), 1u);

    // Unclosed, the same depth is the XML reader's format failure.
    const auto unclosed =
        ActivityFiles::load(bytesOf("<gpx version=\"1.1\">" + open), ActivityFileFormat::gpx);
    EXPECT_TRUE(unclosed.activity.points.empty());
    EXPECT_FALSE(unclosed.diagnostics.empty());
}

TEST(HostileActivityInputTest, GeojsonNestedTooDeepIsAParseErrorNotAStackOverflow) {
    // Values of unexpected kind are shown as their JSON text, which is written recursively.
    constexpr int kDepth = 200'000;
    const std::string text =
        R"({"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[1, 2], [3, 4]]},)"
        R"( "properties": {"activity_type": )" +
        std::string(kDepth, '[') + std::string(kDepth, ']') + "}}";
    const auto result = ActivityFiles::load(bytesOf(text), ActivityFileFormat::geojson);
    EXPECT_TRUE(result.activity.points.empty());
    ASSERT_EQ(hostileCountCode(result.diagnostics, "geojson.parse_error"), 1);
}

}  // namespace
}  // namespace korvalt
