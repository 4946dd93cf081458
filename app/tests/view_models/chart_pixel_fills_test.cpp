#include "app/view_models/chart_pixel_fills.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>

namespace korvalt {
namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels pixelsOf(const std::vector<PixelRect>& rects) {
    Pixels out;
    for (const PixelRect& r : rects) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            for (int y = r.y; y < r.y + r.height; ++y) {
                out.insert({x, y});
            }
        }
    }
    return out;
}

long long rowFills(const std::vector<PixelRect>& rects) {
    long long rows = 0;
    for (const PixelRect& r : rects) {
        rows += r.height;
    }
    return rows;
}

TEST(UprightLinePixels, CoversTheColumnsTheStrokeCoversAtLeastHalfOf) {
    struct Case {
        ChartLine line;
        std::optional<PixelRect> pixels;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{{100.0, 50}, {100.0, 10}, 0, 1.5}, PixelRect{99, 10, 2, 40}},
        {{{100.5, 10}, {100.5, 50}, 0, 1.5}, PixelRect{100, 10, 1, 40}},
        // A stem of no height still shows one pixel.
        {{{100.5, 30.2}, {100.5, 30.2}, 0, 1.5}, PixelRect{100, 30, 1, 1}},
        {{{100, 10}, {101, 50}, 0, 1.5}, std::nullopt},
        {{{nan, 10}, {nan, 50}, 0, 1.5}, std::nullopt},
        {{{100, nan}, {100, 50}, 0, 1.5}, std::nullopt},
        {{{100, 10}, {100, 50}, 0, 65}, std::nullopt},
        // Far off the canvas: clamped, not wrapped round.
        {{{100, -1e300}, {100, 50}, 0, 1}, PixelRect{100, -10000000, 1, 10000050}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uprightLinePixels(c.line), c.pixels) << c.line.from.x << "," << c.line.from.y;
    }
}

// Stems from a zero line at row 100, up and down, one or two columns wide, and a few fills that
// miss that row; the merged rectangles cover exactly the same pixels.
TEST(MergeFillsOnBaseline, CoversExactlyTheUnionOfTheFills) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> column(0, 60);
        std::uniform_int_distribution<int> reach(-40, 40);
        std::uniform_int_distribution<int> width(1, 2);
        std::vector<PixelRect> fills;
        for (int i = 0; i < 120; ++i) {
            const int r = reach(random);
            fills.push_back(r < 0 ? PixelRect{column(random), 100 + r, width(random), -r}
                                  : PixelRect{column(random), 100, width(random), std::max(1, r)});
        }
        fills.push_back({10, 20, 3, 5});   // above the baseline
        fills.push_back({30, 101, 2, 9});  // below it, not touching it
        fills.push_back({5, 90, 0, 20});   // empty
        const std::vector<PixelRect> merged = mergeFillsOnBaseline(fills, 100);
        EXPECT_EQ(pixelsOf(merged), pixelsOf(fills)) << "seed " << seed;
        EXPECT_LT(rowFills(merged), rowFills(fills) / 2) << "seed " << seed;
    }
}

TEST(MergeFillsOnBaseline, ARampBecomesStripsAndRepeatsCostNothing) {
    // Twice the same ten stems rising one row per column: ten strips one row high.
    std::vector<PixelRect> fills;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 10; ++i) {
            fills.push_back({i, 100 - (i + 1), 1, i + 1});
        }
    }
    const std::vector<PixelRect> merged = mergeFillsOnBaseline(fills, 100);
    EXPECT_EQ(pixelsOf(merged), pixelsOf(fills));
    EXPECT_EQ(merged.size(), 10u);
    EXPECT_EQ(rowFills(merged), 10);
    EXPECT_EQ(merged.back(), (PixelRect{0, 99, 10, 1}));
}

TEST(MergeFillsOnBaseline, FillsOffTheBaselineOrFarApartStayAsTheyAre) {
    const std::vector<PixelRect> off{{0, 0, 2, 10}, {4, 120, 2, 10}};
    EXPECT_EQ(mergeFillsOnBaseline(off, 100), off);
    const std::vector<PixelRect> apart{{-5000000, 90, 1, 10}, {5000000, 90, 1, 10}};
    EXPECT_EQ(mergeFillsOnBaseline(apart, 100), apart);
    EXPECT_TRUE(mergeFillsOnBaseline({}, 100).empty());
}

// The runs of a path 2 px thick over columns -1 to 60 that steps up or down at every pixel.
std::vector<PixelRect> stepRuns() {
    std::vector<PixelRect> fills;
    int y = 50;
    for (int x = 0; x < 60; ++x) {
        const int next = y + (x % 7 < 4 ? 3 : -4);
        fills.push_back({x - 1, y - 1, 3, 2});                                   // level
        fills.push_back({x, std::min(y, next) - 1, 2, std::abs(next - y) + 2});  // upright
        y = next;
    }
    return fills;
}

TEST(MergeFillsByColumn, OneRunPerColumnCoveringTheSamePixels) {
    const std::vector<PixelRect> fills = stepRuns();
    const std::vector<PixelRect> merged = mergeFillsByColumn(fills);
    EXPECT_EQ(pixelsOf(merged), pixelsOf(fills));
    EXPECT_LE(merged.size(), 62u);
    // A long level run and its repeats make one rectangle.
    EXPECT_EQ(mergeFillsByColumn({{0, 10, 40, 2}, {10, 10, 40, 2}, {20, 11, 5, 1}}),
              (std::vector<PixelRect>{{0, 10, 50, 2}}));
}

TEST(MergeFillsByColumn, FillsWithAGapInAColumnStayAsTheyAre) {
    const std::vector<PixelRect> gap{{0, 0, 4, 2}, {2, 10, 4, 2}};
    EXPECT_EQ(mergeFillsByColumn(gap), gap);
    const std::vector<PixelRect> apart{{-5000000, 0, 1, 2}, {5000000, 0, 1, 2}};
    EXPECT_EQ(mergeFillsByColumn(apart), apart);
    EXPECT_TRUE(mergeFillsByColumn({}).empty());
}

}  // namespace
}  // namespace korvalt
