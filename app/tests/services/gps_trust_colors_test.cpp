/*
 * Pins the colours of four GPS trust levels as opaque 0xAARRGGBB values, and the sample used at
 * the start: level lost with no accuracy.
 */
#include "app/services/gps_trust_colors.h"

#include <gtest/gtest.h>

namespace korvalt {
namespace {

TEST(GpsTrustColorsTest, EachLevelHasItsColourAndTheInitialSampleSaysNoGps) {
    EXPECT_EQ(trustColor(GpsTrustLevel::ok), 0xFF00E676u);
    EXPECT_EQ(trustColor(GpsTrustLevel::weak), 0xFFFFB300u);
    EXPECT_EQ(trustColor(GpsTrustLevel::bad), 0xFFE53935u);
    EXPECT_EQ(trustColor(GpsTrustLevel::lost), 0xFF90A4AEu);

    const GpsTrustSample initial = GpsTrustSample::initial();
    EXPECT_EQ(initial.level, GpsTrustLevel::lost);
    EXPECT_EQ(initial.accuracyM, std::nullopt);
    // No fix yet is given as an age of 24 hours, 86,400 seconds.
    EXPECT_EQ(initial.age, std::chrono::seconds{86'400});
    EXPECT_FALSE(initial.flag);
    EXPECT_EQ(initial.reason, "No GPS");
}

}  // namespace
}  // namespace korvalt
