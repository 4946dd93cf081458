#include "app/scenario/session_pace_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvalt {
namespace {

TEST(SessionPaceControllerTest, ABaselineThatIsNotAPositiveNumberBecomesSix) {
    for (double bad : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        SessionPaceController pace(bad);
        EXPECT_EQ(pace.baselineMinPerKm(), 6.0) << bad;
        EXPECT_EQ(pace.currentMinPerKm(), 6.0) << bad;
        EXPECT_EQ(pace.speedFactorVLabel(), "V=1.00");
    }
    SessionPaceController pace;
    pace.setBaselineMinPerKm(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(pace.baselineMinPerKm(), 6.0);
}

TEST(SessionPaceControllerTest, NudgesStopAtTheBoundsAroundTheBaseline) {
    SessionPaceController pace(6.0);
    pace.nudgeFaster();
    pace.nudgeFaster();
    EXPECT_NEAR(pace.currentMinPerKm(), 4.8, 1e-9);
    const double fastest = pace.currentMinPerKm();
    pace.nudgeFaster();
    EXPECT_EQ(pace.currentMinPerKm(), fastest);
    EXPECT_EQ(pace.speedFactorVLabel(), "V=1.25");

    SessionPaceController slow(6.0);
    for (int i = 0; i < 8; ++i) {
        slow.nudgeSlower();
    }
    EXPECT_NEAR(slow.currentMinPerKm(), 10.8, 1e-9);
    slow.nudgeSlower();
    EXPECT_NEAR(slow.currentMinPerKm(), 10.8, 1e-9);
    EXPECT_EQ(slow.speedFactorVLabel(), "V=0.56");

    SessionPaceController jumps(6.0);
    jumps.toSlowest();
    EXPECT_NEAR(jumps.currentMinPerKm(), 10.8, 1e-9);
    jumps.toFastest();
    EXPECT_NEAR(jumps.currentMinPerKm(), 4.8, 1e-9);
    EXPECT_NEAR(jumps.clampPace(100.0), 10.8, 1e-9);
    EXPECT_EQ(jumps.clampPace(7.0), 7.0);
}

TEST(SessionPaceControllerTest, ANewBaselineBoundsTheCurrentPaceAgain) {
    SessionPaceController pace(6.0);
    pace.toSlowest();
    pace.setBaselineMinPerKm(4.0);
    EXPECT_NEAR(pace.currentMinPerKm(), 7.2, 1e-9);

    SessionPaceController other(6.0);
    other.setBaselineMinPerKm(10.0);
    EXPECT_NEAR(other.currentMinPerKm(), 8.0, 1e-9);

    SessionPaceController inside(6.0);
    inside.setBaselineMinPerKm(5.0);  // 6 lies within 4 .. 9: kept
    EXPECT_EQ(inside.currentMinPerKm(), 6.0);
}

TEST(SessionPaceControllerTest, OnlyTheRunnerCubesUsePace) {
    EXPECT_TRUE(cubeUsesPace("CP12"));
    EXPECT_TRUE(cubeUsesPace("CP16"));
    EXPECT_TRUE(cubeUsesPace("CP18"));
    EXPECT_FALSE(cubeUsesPace("CP14"));
    EXPECT_FALSE(cubeUsesPace("cp12"));
    EXPECT_FALSE(cubeUsesPace(std::nullopt));
}

}  // namespace
}  // namespace korvalt
