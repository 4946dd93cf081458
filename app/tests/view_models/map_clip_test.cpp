#include "app/view_models/map_clip.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvalt {
namespace {

const MapRect kView{0, 0, 100, 100};

TEST(MapClipTest, SegmentsAreCutToTheRectangle) {
    const auto across = clipSegment({-50, 50}, {150, 50}, kView);
    ASSERT_TRUE(across);
    EXPECT_EQ(across->from, (Pixel{0, 50}));
    EXPECT_EQ(across->to, (Pixel{100, 50}));

    const auto inside = clipSegment({10, 10}, {20, 30}, kView);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->from, (Pixel{10, 10}));  // ends inside are kept exactly
    EXPECT_EQ(inside->to, (Pixel{20, 30}));

    const auto far = clipSegment({50, 50}, {50, 1e15}, kView);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->to, (Pixel{50, 100}));

    EXPECT_FALSE(clipSegment({-50, -50}, {150, -10}, kView));  // passes above
    EXPECT_FALSE(clipSegment({120, 0}, {200, 100}, kView));
    EXPECT_FALSE(clipSegment({std::numeric_limits<double>::quiet_NaN(), 0}, {50, 50}, kView));
    const auto dot = clipSegment({50, 50}, {50, 50}, kView);
    ASSERT_TRUE(dot);  // a segment of no length inside still draws its caps
}

// The rectangle's edges belong to it: a track that runs along an edge, or only touches a corner,
// is kept, whether it lies on the edge from end to end or comes from far outside along it.
TEST(MapClipTest, ASegmentOnTheEdgeIsKept) {
    struct Case {
        const char* edge;
        Pixel a;
        Pixel b;
        MapLeg kept;
    };
    const Case cases[] = {
        {"left", {0, 20}, {0, 80}, {{0, 20}, {0, 80}}},
        {"right", {100, -50}, {100, 150}, {{100, 0}, {100, 100}}},
        {"top", {-50, 0}, {150, 0}, {{0, 0}, {100, 0}}},
        {"bottom", {30, 100}, {70, 100}, {{30, 100}, {70, 100}}},
        {"corner", {-10, 90}, {10, 110}, {{0, 100}, {0, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        const auto leg = clipSegment(c.a, c.b, kView);
        ASSERT_TRUE(leg);
        EXPECT_EQ(leg->from, c.kept.from);
        EXPECT_EQ(leg->to, c.kept.to);
        const auto runs = clipPolyline(std::vector<Pixel>{c.a, c.b}, kView);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0], (std::vector<Pixel>{c.kept.from, c.kept.to}));
    }
    // A hair beyond the edge is outside.
    EXPECT_FALSE(clipSegment({100.001, -50}, {100.001, 150}, kView));

    // A track that comes in, follows the left edge and goes back in is one unbroken run: its
    // points on the edge are inside.
    const std::vector<Pixel> alongTheEdge{{50, 20}, {0, 20}, {0, 80}, {50, 80}};
    const auto edgeRuns = clipPolyline(alongTheEdge, kView);
    ASSERT_EQ(edgeRuns.size(), 1u);
    EXPECT_EQ(edgeRuns[0], alongTheEdge);
}

TEST(MapClipTest, APolylineBreaksWhereItLeavesTheRectangle) {
    // In, out through the right side and back, then a stretch far outside that crosses a corner.
    const std::vector<Pixel> line = {{10, 10},    {50, 10},       {150, 50}, {50, 90}, {20, 90},
                                     {-1e15, 90}, {-1e15, -1e15}, {-10, 10}, {10, -10}};
    const auto runs = clipPolyline(line, kView);
    ASSERT_EQ(runs.size(), 3u);
    ASSERT_EQ(runs[0].size(), 3u);
    EXPECT_EQ(runs[0][1], (Pixel{50, 10}));
    EXPECT_EQ(runs[0][2], (Pixel{100, 30}));
    ASSERT_EQ(runs[1].size(), 4u);
    EXPECT_EQ(runs[1][0], (Pixel{100, 70}));
    EXPECT_EQ(runs[1][3], (Pixel{0, 90}));
    ASSERT_EQ(runs[2].size(), 2u);  // the corner cut of (-10, 10)–(10, -10)
    EXPECT_EQ(runs[2][0], (Pixel{0, 0}));

    EXPECT_TRUE(clipPolyline(std::vector<Pixel>{{200, 200}, {300, 300}}, kView).empty());
    EXPECT_TRUE(clipPolyline(std::vector<Pixel>{{50, 50}}, kView).empty());
}

TEST(MapClipTest, PointsThatAreNotNumbersAreSkippedWithoutBreakingTheLine) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Pixel> line = {{10, 10}, {nan, 0}, {20, 10}, {30, nan}, {30, 20}};
    const auto runs = clipPolyline(line, kView);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<Pixel>{{10, 10}, {20, 10}, {30, 20}}));
}

TEST(MapClipTest, SimplifyingKeepsEveryBendThatShowsAndDropsTheRest) {
    // A straight run with a little noise, one real corner and a spike.
    const std::vector<Pixel> line = {{0, 0},   {10, 0.05}, {20, -0.04}, {30, 0}, {30, 10},
                                     {30, 20}, {31, 25},   {30, 30},    {30, 40}};
    EXPECT_EQ(simplifyPolyline(line, 0.1),
              (std::vector<Pixel>{{0, 0}, {30, 0}, {30, 20}, {31, 25}, {30, 30}, {30, 40}}));
    EXPECT_EQ(simplifyPolyline(line, 2.0), (std::vector<Pixel>{{0, 0}, {30, 0}, {30, 40}}));
    EXPECT_EQ(simplifyPolyline(line, 0.0).size(), line.size());  // no tolerance, no change

    // A run that turns back on itself keeps its far end even though it ends where it began.
    const std::vector<Pixel> back = {{0, 0}, {50, 0}, {0, 0}};
    EXPECT_EQ(simplifyPolyline(back, 0.1).size(), 3u);
}

TEST(MapClipTest, SegmentsJoinIntoRunsOfOneColourInTheirOrder) {
    constexpr std::uint32_t kRed = 0xFFFF0000;
    constexpr std::uint32_t kGreen = 0xFF00FF00;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ColoredPixelSegment> segments = {
        {{0, 0}, {1, 0}, kRed},     {{1, 0}, {2, 0}, kRed},    // joined
        {{2, 0}, {3, 0}, kGreen},                              // colour changes
        {{5, 0}, {6, 0}, kGreen},                              // a gap
        {{6, 0}, {nan, 0}, kGreen}, {{7, 0}, {8, 0}, kGreen},  // a broken point ends the run
        {{8, 0}, {9, 0}, kRed},     {{9, 0}, {10, 0}, kRed},   // the same colour again, later
    };
    const std::vector<ColoredRun> runs = colorRuns(segments);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].color, kRed);
    EXPECT_EQ(runs[0].points, (std::vector<Pixel>{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(runs[1].points, (std::vector<Pixel>{{2, 0}, {3, 0}}));
    EXPECT_EQ(runs[2].points, (std::vector<Pixel>{{5, 0}, {6, 0}}));
    EXPECT_EQ(runs[3].points, (std::vector<Pixel>{{7, 0}, {8, 0}}));
    EXPECT_EQ(runs[4].color, kRed);
    EXPECT_EQ(runs[4].points, (std::vector<Pixel>{{8, 0}, {9, 0}, {10, 0}}));
    EXPECT_TRUE(colorRuns({}).empty());
}

}  // namespace
}  // namespace korvalt
