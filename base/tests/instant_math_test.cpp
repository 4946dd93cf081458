/*
 * Checks that a duration is added to an Instant exactly while the sum fits, and that a sum past
 * either end stops at Instant::max() or Instant::min().
 */
#include "base/instant_math.h"

#include <gtest/gtest.h>

namespace korvalt {
namespace {

using std::chrono::microseconds;

TEST(InstantMathTest, AddingSaturatesAtTheEndsOfTheRange) {
    const Instant a = instantFromEpochMicros(1'000'000);
    EXPECT_EQ(addSaturating(a, microseconds{5}), instantFromEpochMicros(1'000'005));
    EXPECT_EQ(addSaturating(a, microseconds::max()), Instant::max());
    EXPECT_EQ(addSaturating(instantFromEpochMicros(-1'000'000), microseconds::min()),
              Instant::min());
}

}  // namespace
}  // namespace korvalt
