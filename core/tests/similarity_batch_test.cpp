/*
 * Projects one synthetic track through a single transform in three ways: as a list of plain
 * positions, as a list of timed fixes, and position by position. The three results must agree as
 * exact doubles, so a batch overload has to give the very numbers of the single projection.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/geo/haversine.h"
#include "core/geo/similarity.h"

namespace korvalt {
namespace {

TEST(SimilarityBatchTest, ProjectingATrackEqualsProjectingEachFix) {
    const GpsPoint base{59.93, 30.31};
    // A rotated, scaled transform so every term of the projection matters.
    const auto t = SimilarityTransform::tryCreate(base, {812.5, 433.25}, fromEnu({640, 310}, base),
                                                  {1190.75, 120.5});
    ASSERT_TRUE(t.has_value());
    std::vector<GpsPoint> points;
    std::vector<TrackPoint> fixes;
    for (int i = 0; i < 500; ++i) {
        const GpsPoint g =
            fromEnu({std::sin(i * 0.37) * 900.0 + i, std::cos(i * 0.11) * 700.0}, base);
        points.push_back(g);
        fixes.push_back(
            {g.lat, g.lon, instantFromEpochMicros(i * 1'000'000LL), std::nullopt, std::nullopt});
    }
    const auto fromPoints = t->gpsToPixels(points);
    const auto fromFixes = t->gpsToPixels(fixes);
    ASSERT_EQ(fromPoints.size(), points.size());
    ASSERT_EQ(fromFixes.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Pixel one = t->gpsToPixel(points[i]);
        // Exact equality leaves no room for rounding, so a batch path that reorders the arithmetic
        // can fail here; the printed index tells which fix differs.
        EXPECT_EQ(fromPoints[i].x, one.x) << i;
        EXPECT_EQ(fromPoints[i].y, one.y) << i;
        EXPECT_EQ(fromFixes[i].x, one.x) << i;
        EXPECT_EQ(fromFixes[i].y, one.y) << i;
    }
    EXPECT_TRUE(t->gpsToPixels(std::span<const GpsPoint>{}).empty());
}

}  // namespace
}  // namespace korvalt
