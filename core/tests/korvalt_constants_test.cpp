/*
 * Checks, through a table of window widths, that the toolbar's cell, dial and bar sizes grow in
 * proportion to the width between 276.48 and 537.6 and hold their smallest and largest sizes
 * outside that range, even at width 0.
 */
#include "core/constants/korvalt_constants.h"

#include <gtest/gtest.h>

namespace korvalt {
namespace {

TEST(ToolbarMetricsTest, SizesFollowTheWindowWidthWithinTheirBounds) {
    struct Case {
        double width;
        double cell;
        double dial;
        double bar;
    };
    const Case cases[] = {
        {384, 44.09448818897638, 74.33070866141732, 88.18897637795276},
        {200, 31.748031496062993, 53.51811023622047, 63.496062992125985},
        {1000, 61.732283464566926, 104.06299212598424, 123.46456692913385},
        // The ends of the scaling range give the clamped sizes exactly.
        {276.48, 31.748031496062993, 53.51811023622047, 63.496062992125985},
        {537.6, 61.732283464566926, 104.06299212598424, 123.46456692913385},
        {0, 31.748031496062993, 53.51811023622047, 63.496062992125985},
    };
    for (const Case& c : cases) {
        const ToolbarMetrics m = KorvaltConstants::toolbarMetrics(c.width);
        EXPECT_NEAR(m.cellSize, c.cell, 1e-9) << c.width;
        EXPECT_NEAR(m.dialSize, c.dial, 1e-9) << c.width;
        EXPECT_NEAR(m.barHeight, c.bar, 1e-9) << c.width;
        // Doubling a floating-point number adds no rounding, so this relation is compared exactly,
        // while the table's decimals get a tolerance.
        EXPECT_DOUBLE_EQ(m.barHeight, 2 * m.cellSize) << c.width;
    }
    EXPECT_DOUBLE_EQ(KorvaltConstants::toolbarMetrics(384).cellSize, 44.09448818897638);
}

}  // namespace
}  // namespace korvalt
