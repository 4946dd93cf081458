/*
 * Loads a stored FIT file through ActivityFiles::load and compares it with known values, so that a
 * misreading shared by the in-memory test builder and the decoder would still be noticed.
 */
#include <gtest/gtest.h>

#include "activity_files/api/activity_files_facade.h"
#include "base/atomic_file_writer.h"
#include "base/iso8601.h"

namespace korvalt {
namespace {

// Written by Garmin's own encoder (tools/fixtures/make_fit.mjs): 60 records one second apart
// from 2024-05-01T10:00:00Z, heart rate on every second one, a running session.
TEST(FitIndependentFixtureTest, ReadsWhatAnotherEncoderWrote) {
    const auto text =
        readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/activity/fit/independent_run.fit");
    ASSERT_TRUE(text.has_value());
    // The span only views the bytes of text, which has to live until load returns.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text->data()),
                                              text->size());
    const auto result = ActivityFiles::load(bytes, ActivityFileFormat::fit);
    EXPECT_FALSE(result.hasErrors());
    // Warnings fail the test as well, each with its own text.
    for (const auto& d : result.diagnostics) {
        ADD_FAILURE() << d.code << ": " << d.message;
    }
    const auto& a = result.activity;
    ASSERT_EQ(a.points.size(), 60u);
    EXPECT_EQ(formatIsoUtc(a.points.front().time), "2024-05-01T10:00:00.000Z");
    EXPECT_EQ(formatIsoUtc(a.points.back().time), "2024-05-01T10:00:59.000Z");
    // One semicircle is 180 / 2^31 degrees, about 8.4e-8, so rounding in the file stays well
    // inside the tolerance.
    EXPECT_NEAR(a.points.front().lat, 59.9, 1e-6);
    EXPECT_NEAR(a.points.front().lon, 30.3, 1e-6);
    const auto* hr = a.channels.find(Channel::heartRate());
    ASSERT_NE(hr, nullptr);
    EXPECT_EQ(hr->size(), 30u);
    EXPECT_EQ(a.sport, Sport::running);
    EXPECT_EQ(a.creator, "FIT Device Garmin p15 s42");
}

}  // namespace
}  // namespace korvalt
