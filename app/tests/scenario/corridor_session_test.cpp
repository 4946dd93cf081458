/*
 * Turns a course and a radius in metres into the area of a map that stays clear, and checks it by
 * geometry. The course length in km over its length in pixels gives metres per pixel, which turns
 * the radius into pixels. The corridor then yields one polygon per leg, the windows one circle per
 * course point, and the tests probe both through contains. The sessions hold just the length and
 * the radius, so every test builds its own and no order between them matters.
 */
#include "app/scenario/corridor_session.h"

#include <gtest/gtest.h>

namespace korvalt {
namespace {

// The first point becomes the start and the rest become controls, the last one marked as finish.
// The list must not be empty, because front() on an empty vector is undefined.
AnalysisCourse courseThrough(std::vector<Pixel> points) {
    AnalysisCourse course;
    course.start = points.front();
    for (std::size_t i = 1; i < points.size(); ++i) {
        AnalysisControl c;
        c.pixel = points[i];
        c.isFinish = i + 1 == points.size();
        course.controls.push_back(c);
    }
    return course;
}

// Shoelace sum over the closed ring, the modulo joining the last point to the first. The sign
// gives the turning direction: (0,0), (1,0), (1,1), (0,1) gives +1 and the same ring reversed
// gives -1.
double signedArea(const ClearPolygon& polygon) {
    double twice = 0.0;
    const auto& p = polygon.points;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

TEST(CorridorTest, TheRadiusFollowsTheRealLengthOfTheCourse) {
    // 5 km over 2500 px: 2 m per pixel, so 30 m are 15 px.
    const AnalysisCourse course = courseThrough({{0, 0}, {2500, 0}});
    CorridorSession corridor(5.0, 30.0);
    EXPECT_DOUBLE_EQ(corridor.rpPxFor(course), 15.0);
    MapWindowsSession windows(5.0, 30.0);
    EXPECT_DOUBLE_EQ(windows.rpPxFor(course), 15.0);
    // A later course length moves the radius with it.
    corridor.distanceKm = 2.5;
    // 2.5 km over the same 2500 px is 1 m per pixel, so 30 m are now 30 px.
    EXPECT_DOUBLE_EQ(corridor.rpPxFor(course), 30.0);
    // A course of no length counts as one pixel long.
    EXPECT_DOUBLE_EQ(courseRadiusPx(courseThrough({{5, 5}, {5, 5}}), 0.001, 2.0), 2.0);
    // Zero km means 0 m per pixel, which nothing can be divided by; the radius is then exactly 0,
    // not infinity.
    EXPECT_EQ(courseRadiusPx(course, 0.0, 30.0), 0.0);
}

// Edges count as inside. The probe (9.9, -9.9) lies about 14 px from the leg's end, so a round cap
// would miss it. A leg between equal points still clears a 20 x 20 square.
TEST(CorridorTest, EachLegClearsABandOfEqualWidthWithSquareCaps) {
    struct Probe {
        Pixel p;
        bool inside;
    };
    struct Case {
        const char* name;
        Pixel a;
        Pixel b;
        std::vector<Probe> probes;
    };
    // A step of +h in x and -h in y leaves the diagonal at a right angle and is h times the root
    // of 2 long, hence the division: about 7.0 px per axis here.
    const double h = 9.9 / std::sqrt(2.0);
    const double far = 10.1 / std::sqrt(2.0);
    const std::vector<Case> cases{
        {"vertical",
         {0, 0},
         {0, 100},
         {{{-10, 50}, true},
          {{10, 50}, true},
          {{10.01, 50}, false},
          {{0, -10}, true},
          {{9.9, -9.9}, true},
          {{0, -10.01}, false},
          {{-10, 110}, true},
          {{0, 110.01}, false}}},
        {"horizontal",
         {0, 0},
         {100, 0},
         {{{50, 9}, true},
          {{50, 11}, false},
          {{-10, -10}, true},
          {{110, 10}, true},
          {{110.01, 0}, false},
          {{50, -10}, true}}},
        {"diagonal",
         {0, 0},
         {100, 100},
         // 9.9 and 10.1 px away across the middle of the leg.
         {{{50 + h, 50 - h}, true},
          {{50 + far, 50 - far}, false},
          {{50 - h, 50 + h}, true},
          {{50 - far, 50 + far}, false}}},
        {"same point", {7, 7}, {7, 7}, {{{-3, -3}, true}, {{17, 17}, true}, {{17.01, 7}, false}}},
    };
    for (const auto& c : cases) {
        const ClearArea area = segmentCorridorClearPath(c.a, c.b, 10.0);
        for (const auto& probe : c.probes) {
            EXPECT_EQ(area.contains(probe.p), probe.inside)
                << c.name << " (" << probe.p.x << ", " << probe.p.y << ")";
        }
        // Order of the ends does not matter.
        const ClearArea reversed = segmentCorridorClearPath(c.b, c.a, 10.0);
        for (const auto& probe : c.probes) {
            EXPECT_EQ(reversed.contains(probe.p), probe.inside) << c.name << " reversed";
        }
    }
    // The vertical leg's clear area is the 20 px band plus a 20 x 10 cap at each end.
    const ClearArea vertical = segmentCorridorClearPath({0, 0}, {0, 100}, 10.0);
    ASSERT_EQ(vertical.polygons.size(), 1u);
    // The absolute value keeps this check free of the turning direction: 2000 + 400 = 2400 square
    // pixels.
    EXPECT_NEAR(std::fabs(signedArea(vertical.polygons[0])), 20 * 100 + 2 * 20 * 10, 1e-9);
}

TEST(CorridorTest, AllShapesTurnTheSameWaySoNonZeroFillingGivesTheirUnion) {
    // An overlapping zig-zag: with opposite windings the crossing would cancel out.
    const AnalysisCourse course =
        courseThrough({{0, 0}, {100, 0}, {0, 5}, {100, 100}, {100, 100}, {-50, 30}});
    const ClearArea area = courseCorridorClearPath(course, 10.0);
    // Six points make five legs; the leg from (100, 100) to itself keeps its polygon.
    ASSERT_EQ(area.polygons.size(), 5u);
    for (const auto& polygon : area.polygons) {
        EXPECT_LT(signedArea(polygon), 0.0);
    }
    // Joints where legs overlap stay clear.
    EXPECT_TRUE(area.contains({100, 0}));
    // Covered twice: 2 px from the first leg and about half a pixel from the second.
    EXPECT_TRUE(area.contains({50, 2}));
    EXPECT_TRUE(area.contains({100, 100}));
    // The nearest leg, (0, 5) to (100, 100), is about 16 px away, beyond the radius of 10.
    EXPECT_FALSE(area.contains({50, 30}));
}

TEST(CorridorTest, WindowsSitOnEveryCoursePointAndAOnePointCourseHasNoCorridor) {
    AnalysisCourse single;
    single.start = Pixel{40, 40};
    EXPECT_TRUE(corridorCourseSegments(single).empty());
    EXPECT_TRUE(courseCorridorClearPath(single, 10).empty());
    const ClearArea one = courseWindowsClearPath(single, 10);
    ASSERT_EQ(one.circles.size(), 1u);
    EXPECT_TRUE(one.contains({50, 40}));
    // 8 px off on both axes is about 11.3 px away: inside a square of that size, but outside the
    // circle.
    EXPECT_FALSE(one.contains({48, 48}));

    const AnalysisCourse course = courseThrough({{0, 0}, {100, 0}, {100, 100}});
    const MapWindowsSession windows(0.2, 10.0);  // 200 m over 200 px
    const ClearArea area = windows.clearPathFor(course);
    ASSERT_EQ(area.circles.size(), 3u);
    EXPECT_EQ(area.circles[1].center, (Pixel{100, 0}));
    EXPECT_DOUBLE_EQ(area.circles[1].radius, 10.0);
    // Halfway along a leg, 50 px from both ends: windows leave it covered where a corridor would
    // clear it.
    EXPECT_FALSE(area.contains({50, 0}));
    EXPECT_EQ(windowCentersFromCourse(course).size(), 3u);
}

TEST(CorridorTest, PayloadsKeepTheirKeyOrder) {
    EXPECT_EQ(CorridorSession(5, 30).sessionPayload(15).dump(),
              R"({"cubeId":"CP14","viewRadiusM":30.0,"distanceKm":5.0,"rpPx":15.0})");
    // The window count is written when it is passed and its key is left out, not set to null, when
    // it is not.
    EXPECT_EQ(MapWindowsSession(5, 100).sessionPayload(50, 4).dump(),
              R"({"cubeId":"CP15","windowRadiusM":100.0,"distanceKm":5.0,"rpPx":50.0,)"
              R"("windowCount":4})");
    EXPECT_EQ(MapWindowsSession(5, 100).sessionPayload(50).dump(),
              R"({"cubeId":"CP15","windowRadiusM":100.0,"distanceKm":5.0,"rpPx":50.0})");
}

}  // namespace
}  // namespace korvalt
