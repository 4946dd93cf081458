/*
 * Checks how projectTrackWithBinds turns GPS positions into map pixels with the help of waypoints
 * that carry both a position and a pixel. Each test places its waypoints and track points in
 * metres around one origin through offset, so the expected pixels can be worked out by hand. The
 * tests cover the scale and rotation fixed by two binds, input that yields no projection, and the
 * choice of binds when more than two are given.
 */
#include "app/scenario/memorial_track_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace korvalt {
namespace {

constexpr double kMetresPerDegree = 6371000.0 * std::numbers::pi / 180.0;

// A position `east` and `north` metres from (lat, lon) on the local plane.
GpsPoint offset(const GpsPoint& from, double east, double north) {
    // A degree of longitude shrinks with the cosine of the latitude. At 60 degrees the cosine is
    // 0.5, so 100 m east is about 0.0018 degrees, twice what 100 m north takes.
    return {from.lat + north / kMetresPerDegree,
            from.lon + east / (kMetresPerDegree * std::cos(from.lat * std::numbers::pi / 180.0))};
}

const GpsPoint kOrigin{60.0, 30.0};

TEST(MemorialTrackProjectionTest, NorthIsUpAndTheScaleComesFromTheBinds) {
    // The binds are 100 m and 200 px apart, which gives 2 px per metre, and b lies due east and
    // straight to the right, so there is no rotation.
    const std::vector<WaypointBind> binds{{"a", kOrigin, {300, 400}},
                                          {"b", offset(kOrigin, 100, 0), {500, 400}}};
    const auto pixels = projectTrackWithBinds(
        binds,
        {kOrigin, offset(kOrigin, 0, 50), offset(kOrigin, 100, 0), offset(kOrigin, 50, -25)});
    ASSERT_TRUE(pixels.has_value());
    ASSERT_EQ(pixels->size(), 4u);
    EXPECT_NEAR((*pixels)[0].x, 300, 1e-6);
    EXPECT_NEAR((*pixels)[0].y, 400, 1e-6);
    EXPECT_NEAR((*pixels)[1].x, 300, 1e-6);
    EXPECT_NEAR((*pixels)[1].y, 300, 1e-6);  // 50 m north: 100 px up
    EXPECT_NEAR((*pixels)[2].x, 500, 1e-6);
    EXPECT_NEAR((*pixels)[2].y, 400, 1e-6);
    EXPECT_NEAR((*pixels)[3].x, 400, 1e-6);
    // 25 m south is 50 px down, because pixel y grows downward: 400 + 50.
    EXPECT_NEAR((*pixels)[3].y, 450, 1e-6);
}

TEST(MemorialTrackProjectionTest, ARotatedBindKeepsTheTracksHandedness) {
    // The second waypoint lies due north but is bound straight to the right of the first: the
    // map is turned a quarter clockwise, so east must land downward, not mirrored upward.
    const std::vector<WaypointBind> binds{{"a", kOrigin, {0, 0}},
                                          {"b", offset(kOrigin, 0, 10), {10, 0}}};
    const auto pixels = projectTrackWithBinds(binds, {binds[1].gps, offset(kOrigin, 10, 0)});
    ASSERT_TRUE(pixels.has_value());
    EXPECT_NEAR((*pixels)[0].x, 10, 1e-6);
    EXPECT_NEAR((*pixels)[0].y, 0, 1e-6);
    // 10 m east turns into 10 px down. A mirrored solution would fit both binds as well but give
    // (0, -10).
    EXPECT_NEAR((*pixels)[1].x, 0, 1e-6);
    EXPECT_NEAR((*pixels)[1].y, 10, 1e-6);
}

TEST(MemorialTrackProjectionTest, DegenerateBindsGiveNoProjection) {
    // A usable point, so that in the cases sharing it only the binds can be the reason for an
    // empty result.
    const std::vector<GpsPoint> points{kOrigin};
    struct Case {
        const char* name;
        std::vector<WaypointBind> binds;
        std::vector<GpsPoint> points;
    };
    const std::vector<Case> cases{
        {"one bind", {{"a", kOrigin, {0, 0}}}, points},
        {"no points", {{"a", kOrigin, {0, 0}}, {"b", offset(kOrigin, 100, 0), {10, 0}}}, {}},
        {"same pixel", {{"a", kOrigin, {5, 5}}, {"b", offset(kOrigin, 100, 0), {5, 5}}}, points},
        {"same position", {{"a", kOrigin, {0, 0}}, {"b", kOrigin, {10, 0}}}, points},
        {"under a millimetre",
         {{"a", kOrigin, {0, 0}}, {"b", offset(kOrigin, 0.0005, 0), {10, 0}}},
         points},
        {"not a number", {{"a", kOrigin, {0, 0}}, {"b", {std::nan(""), 30.0}, {10, 0}}}, points},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(projectTrackWithBinds(c.binds, c.points).has_value()) << c.name;
    }
}

TEST(MemorialTrackProjectionTest, OnlyTheFirstTwoBindsCount) {
    std::vector<WaypointBind> binds{{"a", kOrigin, {0, 0}},
                                    {"b", offset(kOrigin, 100, 0), {200, 0}}};
    const std::vector<GpsPoint> points{offset(kOrigin, 30, 40), offset(kOrigin, -10, 5)};
    const auto two = projectTrackWithBinds(binds, points);
    // The first two binds would put this position at (0, -200), so a fit that took the third one
    // in would visibly move the results.
    binds.push_back({"c", offset(kOrigin, 0, 100), {-900, 77}});
    const auto three = projectTrackWithBinds(binds, points);
    ASSERT_TRUE(two && three);
    EXPECT_EQ(*two, *three);
}

// A later bind that fixes nothing with the first (the same place, or the same map point) is
// passed over for the next one that does.
TEST(MemorialTrackProjectionTest, ABindThatFixesNothingIsPassedOver) {
    const std::vector<GpsPoint> points{offset(kOrigin, 30, 40), offset(kOrigin, -10, 5)};
    const WaypointBind first{"a", kOrigin, {0, 0}};
    const WaypointBind fixing{"b", offset(kOrigin, 100, 0), {200, 0}};
    const auto expected = projectTrackWithBinds({first, fixing}, points);
    ASSERT_TRUE(expected);
    // In turn: the first bind repeated, its place with another pixel, and another place on its
    // pixel.
    for (const WaypointBind& idle :
         {WaypointBind{"a", kOrigin, {0, 0}}, WaypointBind{"a", kOrigin, {50, 50}},
          WaypointBind{"c", offset(kOrigin, 0, 100), {0, 0}}}) {
        const auto pixels = projectTrackWithBinds({first, idle, fixing}, points);
        ASSERT_TRUE(pixels) << idle.pixel.x;
        EXPECT_EQ(*pixels, *expected);
    }
}

}  // namespace
}  // namespace korvalt
