/*
 * Covers the functions that turn a timed pixel track into something to draw: pace per segment, a
 * colour for a pace, and dots at equal time steps. Each is called on literal points or numbers and
 * returns plain values, so the tests share no state. The tables concentrate on degenerate input
 * such as equal times, zero length, NaN and infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/geo/pace_along_track.h"

namespace korvalt {
namespace {

using PacePoints = std::vector<PixelTrackPoint>;

TEST(PaceAlongTrackTest, PacesWithAndWithoutAScale) {
    const PacePoints run{{0, 0, 0}, {100, 0, 60}, {300, 0, 120}};
    struct Case {
        const char* name;
        PacePoints points;
        std::optional<double> endSec;
        // At 10 m per pixel the run covers 1000 m in the first minute and 2000 m in the second,
        // hence 1.0 and 0.5 minutes per kilometre.
        std::optional<double> metresPerPixel;
        std::vector<std::optional<double>> paces;
    };
    const Case cases[] = {
        {"10 m per pixel", run, std::nullopt, 10.0, {1.0, 0.5}},
        // Raw paces 10 and 5; the upper middle (10) is put midway between 4 and 8.
        {"estimated scale", run, std::nullopt, std::nullopt, {6.0, 3.0}},
        {"a scale of 0 is estimated", run, std::nullopt, 0.0, {6.0, 3.0}},
        {"end time cuts segments that begin after it", run, 59.0, 10.0, {1.0}},
        {"equal times give no segment",
         {{0, 0, 0}, {100, 0, 0}, {200, 0, 60}},
         std::nullopt,
         10.0,
         {1.0}},
        {"equal positions give no pace",
         {{0, 0, 0}, {0, 0, 60}, {100, 0, 120}},
         std::nullopt,
         10.0,
         {std::nullopt, 1.0}},
        // Without leaving out the infinite raw pace the scale would be infinite as well.
        {"a non-finite pace takes no part in the estimate",
         {{0, 0, 0}, {100, 0, 60}, {100.000002, 0, 1e308}},
         std::nullopt,
         std::nullopt,
         {6.0, std::numeric_limits<double>::infinity()}},
        {"one point", {{0, 0, 0}}, std::nullopt, 10.0, {}},
    };
    for (const auto& c : cases) {
        // The range 4 to 8 matters when the scale has to be estimated: its middle, 6, takes the
        // place of the raw pace 10, and the raw 5 shrinks by the same factor to 3.
        const auto segments = paceAlongPixelTrack(c.points, c.endSec, c.metresPerPixel, 4, 8);
        ASSERT_EQ(segments.size(), c.paces.size()) << c.name;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            ASSERT_EQ(segments[i].pace.has_value(), c.paces[i].has_value()) << c.name << " " << i;
            // The difference of two infinities is NaN, which no tolerance accepts, so an infinite
            // pace is compared for equality.
            if (c.paces[i] && std::isinf(*c.paces[i])) {
                EXPECT_EQ(*segments[i].pace, *c.paces[i]) << c.name << " " << i;
            } else if (c.paces[i]) {
                EXPECT_NEAR(*segments[i].pace, *c.paces[i], 1e-9) << c.name << " " << i;
            }
        }
    }
    const auto segments = paceAlongPixelTrack(run, std::nullopt, 10.0, 4, 8);
    EXPECT_EQ(segments[1].a, (Pixel{100, 0}));
    EXPECT_EQ(segments[1].b, (Pixel{300, 0}));
}

TEST(PaceAlongTrackTest, ColourRamp) {
    struct Case {
        double green;
        double pace;
        double red;
        std::uint32_t argb;
    };
    // Paces outside the range take the colour of the nearer end, and swapped ends are put in order
    // first, so 4 stays green for {8, 4, 4}. With equal ends or a NaN pace the result is the
    // middle yellow. In the quarter-way row red is (76 + 255) / 2 = 165.5, rounded to 166, or A6.
    const Case cases[] = {
        {4, 4, 8, 0xFF4CAF50},
        {4, 2, 8, 0xFF4CAF50},
        {4, 6, 8, 0xFFFFEB3B},
        {4, 8, 8, 0xFFF44336},
        {4, 12, 8, 0xFFF44336},
        {8, 4, 4, 0xFF4CAF50},
        {8, 8, 4, 0xFFF44336},
        {5, 1, 5, 0xFFFFEB3B},
        {5, 9, 5, 0xFFFFEB3B},
        // A quarter of the way: halfway from green to yellow, halves rounded away from zero.
        {4, 5, 8, 0xFFA6CD46},
        {4, std::nan(""), 8, 0xFFFFEB3B},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paceColorArgb(c.green, c.pace, c.red), c.argb)
            << c.green << " " << c.pace << " " << c.red;
    }
}

TEST(PaceAlongTrackTest, TickDots) {
    // The point moves 4 px right and 2 px down per second, so the dots at 10 s and 20 s fall on
    // (40, 20) and (80, 40).
    const PacePoints points{{0, 0, 0}, {100, 50, 25}};
    struct Case {
        const char* name;
        std::optional<double> endSec;
        double step;
        std::vector<Pixel> dots;
    };
    const Case cases[] = {
        {"every 10 s", std::nullopt, 10, {{40, 20}, {80, 40}}},
        {"step longer than the run", std::nullopt, 30, {}},
        {"end time limits the dots", 15.0, 10, {{40, 20}}},
        {"never beyond the last point", 100.0, 10, {{40, 20}, {80, 40}}},
        {"zero step", std::nullopt, 0, {}},
        {"NaN step", std::nullopt, std::nan(""), {}},
        {"infinite end", std::numeric_limits<double>::infinity(), 10, {}},
    };
    for (const auto& c : cases) {
        const auto dots = tickDotsAlongTrack(points, c.endSec, c.step);
        ASSERT_EQ(dots.size(), c.dots.size()) << c.name;
        for (std::size_t i = 0; i < dots.size(); ++i) {
            EXPECT_NEAR(dots[i].x, c.dots[i].x, 1e-9) << c.name;
            EXPECT_NEAR(dots[i].y, c.dots[i].y, 1e-9) << c.name;
        }
    }
    // Such a step would ask for 25 million million dots in 25 s; the cap bounds both the list and
    // the time spent.
    EXPECT_LE(tickDotsAlongTrack(points, std::nullopt, 1e-12).size(), kMaxTickDots);
    // A track that opens with two points at one time yields no dots for a while; the walk
    // still ends.
    EXPECT_TRUE(
        tickDotsAlongTrack(PacePoints{{0, 0, 5}, {1, 0, 5}, {2, 0, 25}}, std::nullopt, 1e-12)
            .empty());
}

}  // namespace
}  // namespace korvalt
