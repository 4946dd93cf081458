#include "base/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvalt {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(TimeTest, SecondsAreWholeMillisecondsTruncatedTowardZero) {
    EXPECT_DOUBLE_EQ(toSeconds(microseconds{1234567}), 1.234);
    EXPECT_DOUBLE_EQ(toSeconds(microseconds{-1234567}), -1.234);
    EXPECT_DOUBLE_EQ(toSeconds(microseconds{999}), 0.0);
    const Instant a = instantFromEpochMicros(1'000'000);
    EXPECT_DOUBLE_EQ(secondsBetween(a, a + microseconds{2'500'900}), 2.5);
}

TEST(TimeTest, SecondsReadBackRoundToTheNearestMillisecond) {
    EXPECT_EQ(durationFromSeconds(1.0625), milliseconds{1063});
    EXPECT_EQ(durationFromSeconds(-0.0005), milliseconds{-1});
    EXPECT_EQ(durationFromSeconds(0.0004), milliseconds{0});
    EXPECT_FALSE(durationFromSeconds(std::nan("")).has_value());
    EXPECT_FALSE(durationFromSeconds(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE(durationFromSeconds(1e300).has_value());
}

}  // namespace
}  // namespace korvalt
