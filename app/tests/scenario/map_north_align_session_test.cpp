/*
 * Exercises the turning of a map about a pivot until it points north, covering both the free
 * geometry functions and the session that holds the step, the arrow direction and the pivot. The
 * step and direction combine into a signed map rotation, which rotatePixelCw applies to points.
 * Pivot taps set, move or clear the pivot unless it came from an anchor. The payload gathers this
 * state with the total rotation passed in by the caller.
 */
#include "app/scenario/map_north_align_session.h"

#include <gtest/gtest.h>

namespace korvalt {
namespace {

TEST(MapNorthAlignTest, AClockwiseArrowStepTurnsCounterClockwiseOnScreen) {
    const Pixel pivot{50, 50};
    // A clockwise arrow gives a step of -90. On screen y grows downwards, so the offset (10, 0)
    // from the pivot becomes (0, -10).
    const Pixel turned = rotatePixelCw({60, 50}, pivot, mapRotationStepDeg(true, 90));
    EXPECT_NEAR(turned.x, 50, 1e-9);
    EXPECT_NEAR(turned.y, 40, 1e-9);  // 10 px above the pivot

    const Pixel back = rotatePixelCw({60, 50}, pivot, mapRotationStepDeg(false, 90));
    EXPECT_NEAR(back.x, 50, 1e-9);
    EXPECT_NEAR(back.y, 60, 1e-9);

    // A zero turn returns the very point, without rounding through sin and cos.
    const Pixel odd{0.1, 1e300};
    EXPECT_EQ(rotatePixelCw(odd, pivot, 0.0), odd);
    // Turns this small count as zero. Calculated in full, the huge y times the tiny sine would
    // throw x far away from 0.1.
    EXPECT_EQ(rotatePixelCw(odd, pivot, 1e-13), odd);
}

TEST(MapNorthAlignTest, StepsAreClampedWhereverTheyEnter) {
    MapNorthAlignSession session;
    EXPECT_EQ(session.stepDeg(), 1);
    EXPECT_TRUE(session.arrowClockwise());
    EXPECT_EQ(session.nextMapStepDeg(), -1.0);
    session.setStepDeg(0);
    EXPECT_EQ(session.stepDeg(), 1);
    session.setStepDeg(500);
    EXPECT_EQ(session.stepDeg(), 180);
    session.toggleArrowDirection();
    // The direction gives only the sign: the clamped 180 is negative for a clockwise arrow and
    // positive after the toggle.
    EXPECT_EQ(session.nextMapStepDeg(), 180.0);
    // Clamping comes before the sign, so -20 becomes 1 and then -1 for the clockwise arrow.
    EXPECT_EQ(mapRotationStepDeg(true, -20), -1.0);
    EXPECT_EQ(mapRotationStepDeg(false, 1000), 180.0);
}

TEST(MapNorthAlignTest, AngleLabelsInBothLanguages) {
    MapNorthAlignSession session;
    EXPECT_EQ(session.angleButtonLabel(false), "Angle = 1deg");
    EXPECT_EQ(session.angleButtonLabel(true), "Угол = 1градус");
    session.setStepDeg(45);
    EXPECT_EQ(session.angleButtonLabel(false), "Angle = 45deg");
    EXPECT_EQ(session.angleButtonLabel(true), "Угол = 45градус");
}

TEST(MapNorthAlignTest, PivotTapsSetMoveAndClear) {
    MapNorthAlignSession session;
    EXPECT_EQ(session.placeOrClearPivot({100, 100}), PivotTapResult::set);
    // The tolerance is 1.5 px on each axis, inclusive. This tap is about 2.1 px away in a straight
    // line and still clears, while 1.6 px along x alone moves the pivot.
    EXPECT_EQ(session.placeOrClearPivot({101.5, 98.5}), PivotTapResult::cleared);
    EXPECT_FALSE(session.pivot().has_value());
    EXPECT_EQ(session.placeOrClearPivot({100, 100}), PivotTapResult::set);
    EXPECT_EQ(session.placeOrClearPivot({101.6, 100}), PivotTapResult::set);
    EXPECT_EQ(session.pivot(), (Pixel{101.6, 100}));

    MapNorthAlignSession anchored(Pixel{10, 20});
    EXPECT_TRUE(anchored.pivotFromAnchor());
    // A pivot taken from an anchor is fixed: a tap right on it does not clear it, and a tap
    // elsewhere does not move it.
    EXPECT_EQ(anchored.placeOrClearPivot({10, 20}), PivotTapResult::ignored);
    EXPECT_EQ(anchored.placeOrClearPivot({300, 300}), PivotTapResult::ignored);
    EXPECT_EQ(anchored.pivot(), (Pixel{10, 20}));
}

TEST(MapNorthAlignTest, PayloadKeysInOrderWithThePivotOnlyWhenSet) {
    MapNorthAlignSession session;
    session.setStepDeg(15);
    EXPECT_EQ(session.sessionPayload(-30).dump(),
              R"({"cumulativeMapRotationDeg":-30.0,"arrowClockwise":true,"stepDeg":15,)"
              R"("pivotFromAnchor":false})");
    session.placeOrClearPivot({1, 2});
    EXPECT_EQ(session.sessionPayload(0).dump(),
              R"({"cumulativeMapRotationDeg":0.0,"pivot":{"x":1.0,"y":2.0},"arrowClockwise":true,)"
              R"("stepDeg":15,"pivotFromAnchor":false})");
}

}  // namespace
}  // namespace korvalt
