/*
 * Checks how comparePixelTrack turns a participant into timed pixel points on the map. With a
 * transform and at least two GPS fixes inside the run, the fixes are projected; otherwise straight
 * legs are drawn along the course from the splits and the finish. Seconds count from the
 * participant's start in both cases.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/iso8601.h"
#include "core/geo/compare_tracks.h"
#include "core/geo/haversine.h"

namespace korvalt {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

const FixedOffsetZone kUtcPlus3{hours{3}};
const GpsPoint kBase{60.0, 25.0};

// Pins kBase to pixel (1000, 1000) and the point 1000 m east of it to (1500, 1000), which makes
// the scale 0.5 px per metre.
SimilarityTransform mapTransform() {
    return *SimilarityTransform::tryCreate(kBase, {1000, 1000}, fromEnu({1000, 0}, kBase),
                                           {1500, 1000});
}

// Start, three controls and finish, so a matching participant has three splits.
const std::vector<Pixel> kCourse{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};

std::vector<double> timesOf(const std::vector<PixelTrackPoint>& points) {
    std::vector<double> out;
    for (const auto& p : points) {
        out.push_back(p.tSec);
    }
    return out;
}

TEST(ComparePixelTrackTest, StraightLegsFromSplits) {
    CompareParticipant p;
    // The second split is earlier than the first, which rules out the straight legs.
    p.splits = {seconds{300}, seconds{250}, seconds{700}};
    p.finishAt = seconds{900};
    EXPECT_TRUE(comparePixelTrack(kCourse, p, mapTransform(), kUtcPlus3).empty());

    // Equal neighbouring splits are accepted; only a decrease is refused.
    p.splits = {seconds{300}, seconds{300}, std::chrono::milliseconds{700'500}};
    const auto legs = comparePixelTrack(kCourse, p, std::nullopt, kUtcPlus3);
    EXPECT_EQ(timesOf(legs), (std::vector<double>{0, 300, 300, 700.5, 900}));
    EXPECT_EQ(legs[3].x, 30.0);

    // One split per control and a finish are both needed.
    EXPECT_TRUE(comparePixelTrack(std::vector<Pixel>(kCourse.begin(), kCourse.end() - 1), p,
                                  std::nullopt, kUtcPlus3)
                    .empty());
    p.finishAt.reset();
    EXPECT_TRUE(comparePixelTrack(kCourse, p, std::nullopt, kUtcPlus3).empty());
}

TEST(ComparePixelTrackTest, GpsTrackTimedFromTheMatchedStart) {
    const SimilarityTransform t = mapTransform();
    CompareParticipant p;
    p.startClock = hours{10};
    p.finishAt = seconds{120};
    p.splits = {seconds{30}, seconds{60}, seconds{90}};
    // The text carries no offset, so it is read as 10:00 in the given zone, the same local time as
    // startClock.
    const Instant start = parseIsoInstant("2024-05-01T10:00:00", kUtcPlus3);
    // The runner is s metres east at s seconds. The fixes at -60 and 180 fall outside the run of 0
    // to 120 s.
    for (int s : {-60, 0, 60, 120, 180}) {
        const GpsPoint g = fromEnu({static_cast<double>(s), 0}, kBase);
        p.trackPoints.push_back({g.lat, g.lon, start + seconds{s}, std::nullopt, std::nullopt});
    }
    const auto run = comparePixelTrack(kCourse, p, t, kUtcPlus3);
    EXPECT_EQ(timesOf(run), (std::vector<double>{0, 60, 120}));
    // 60 m at 0.5 px per metre is 30 px east of the base pixel.
    EXPECT_NEAR(run[1].x, 1030.0, 1e-6);
    EXPECT_NEAR(run[1].y, 1000.0, 1e-6);

    // Without a finish the run goes on to the last fix.
    auto open = p;
    open.finishAt.reset();
    EXPECT_EQ(comparePixelTrack(kCourse, open, t, kUtcPlus3).size(), 4u);

    // Without a transform, or with fewer than two fixes in the window, the splits are drawn.
    EXPECT_EQ(comparePixelTrack(kCourse, p, std::nullopt, kUtcPlus3).size(), 5u);
    auto late = p;
    // The start moves to 180 s after the first one, so only the last fix is left in the window and
    // the splits take over.
    late.startClock = hours{10} + std::chrono::minutes{3};
    EXPECT_EQ(timesOf(comparePixelTrack(kCourse, late, t, kUtcPlus3)),
              (std::vector<double>{0, 30, 60, 90, 120}));
}

}  // namespace
}  // namespace korvalt
