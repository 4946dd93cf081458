#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/geo/gps_t0.h"
#include "core/geo/pixel_track_resample.h"
#include "core/geo/track_lookup.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const Instant kLookupT0 = instantFromEpochMicros(1'714'557'600'000'000);  // 2024-05-01T10:00:00Z

TEST(StartPunchTest, FindsTheFirstLocalMinimumInsideTheRadius) {
    struct Case {
        std::vector<double> distances;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {{50, 30, 10, 10, 20}, 3},  // flat on the left is allowed, rising on the right is not
        {{50, 10, 12}, 1},
        {{5, 8, 12}, std::nullopt},    // the first pixel never counts
        {{50, 20, 30}, std::nullopt},  // outside the radius
        {{50, 10}, std::nullopt},
    };
    const Pixel start{100, 100};
    for (const auto& c : cases) {
        std::vector<Pixel> pixels;
        for (double d : c.distances) {
            pixels.push_back({start.x, start.y - d});
        }
        EXPECT_EQ(findStartPunchIndex(pixels, start, 15.0), c.expected) << c.distances.size();
    }
    // Distances are octile: (9, 9) from the start is 12.73, inside 15; (12, 12) is 16.97.
    EXPECT_EQ(findStartPunchIndex(std::vector<Pixel>{{40, 0}, {9, 9}, {20, 0}}, {0, 0}, 15.0), 1u);
    EXPECT_FALSE(findStartPunchIndex(std::vector<Pixel>{{40, 0}, {12, 12}, {20, 0}}, {0, 0}, 15.0));
}

TEST(PixelTrackResampleTest, ResamplesAtWholeSeconds) {
    struct Expected {
        double x, tSec;
    };
    struct Case {
        std::vector<PixelTrackPoint> points;
        std::vector<Expected> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{{0, 0, 0.5}, {8, 0, 2.5}}, {{0, 0}, {2, 1}, {6, 2}, {8, 2.5}}},
        // Within 1e-6 of a whole second: no extra end point.
        {{{0, 0, 0}, {3, 0, 3.0000001}}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // Unsorted input is sorted; a point without a finite time is dropped.
        {{{2, 0, 2}, {5, 0, nan}, {0, 0, 0}}, {{0, 0}, {1, 1}, {2, 2}}},
        {{{7, 0, 4.2}}, {{7, 0}}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const auto out = resamplePixelTrack1s(c.points);
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i].x, c.expected[i].x, 1e-6) << i;
            EXPECT_DOUBLE_EQ(out[i].tSec, c.expected[i].tSec) << i;
        }
    }
}

TEST(PixelTrackResampleTest, BogusTimestampsProduceNoPointBeyondTwoDays) {
    const std::vector<PixelTrackPoint> points{{0, 0, 0}, {10, 0, 5}, {20, 0, 1e9}};
    const auto out = resamplePixelTrack1s(points);
    ASSERT_EQ(out.size(), 172801u);
    EXPECT_EQ(out.back().tSec, 172800.0);
    EXPECT_DOUBLE_EQ(out[5].x, 10.0);
}

TEST(PixelTrackResampleTest, ReadsAndClipsByTime) {
    const std::vector<PixelTrackPoint> points{{0, 0, 1}, {10, 20, 3}, {10, 30, 4}};
    const auto p = interpolatePixelTrackAt(points, 2.5);
    EXPECT_DOUBLE_EQ(p.x, 7.5);
    EXPECT_DOUBLE_EQ(p.y, 15.0);
    EXPECT_EQ(p.tSec, 2.5);
    EXPECT_DOUBLE_EQ(interpolatePixelTrackAt(points, -5).x, 0.0);
    EXPECT_DOUBLE_EQ(interpolatePixelTrackAt(points, 9).y, 30.0);
    EXPECT_DOUBLE_EQ(interpolatePixelTrackAt({}, 9).x, 0.0);

    EXPECT_EQ(pixelTrackUntilTSec(points, 0.5), (std::vector<Pixel>{{0, 0}}));
    EXPECT_EQ(pixelTrackUntilTSec(points, 2.0), (std::vector<Pixel>{{0, 0}, {5, 10}}));
    // At a point's own time the interpolated end repeats it and is left out.
    EXPECT_EQ(pixelTrackUntilTSec(points, 3.0), (std::vector<Pixel>{{0, 0}, {10, 20}}));
    EXPECT_TRUE(pixelTrackUntilTSec({}, 3.0).empty());
}

TEST(TrackLookupTest, ReadsGpsTracksByTime) {
    const std::vector<TrackPoint> track{
        {60.0, 25.0, kLookupT0, std::nullopt, std::nullopt},
        {60.0, 25.0, kLookupT0 + seconds{2}, std::nullopt, std::nullopt},
        {61.0, 26.0, kLookupT0 + seconds{12}, std::nullopt, std::nullopt},
    };
    const auto mid =
        interpolateGpsTrackAt(track, kLookupT0 + seconds{4} + std::chrono::microseconds{999});
    ASSERT_TRUE(mid.has_value());
    // Whole milliseconds: 2.000 s of a 10 s span.
    EXPECT_DOUBLE_EQ(mid->lat, 60.2);
    EXPECT_EQ(interpolateGpsTrackAt(track, kLookupT0 - seconds{5}), (GpsPoint{60.0, 25.0}));
    EXPECT_EQ(interpolateGpsTrackAt(track, kLookupT0 + seconds{50}), (GpsPoint{61.0, 26.0}));
    EXPECT_FALSE(interpolateGpsTrackAt({}, kLookupT0).has_value());

    EXPECT_DOUBLE_EQ(interpolateGpsTrackAtTSec(kLookupT0, track, 7.0)->lon, 25.5);
    EXPECT_FALSE(interpolateGpsTrackAtTSec(kLookupT0, track, std::nan("")).has_value());
    EXPECT_EQ(interpolateGpsTrackAtTSec(kLookupT0, track, 1e9), (GpsPoint{61.0, 26.0}));

    // Equally near fixes: the earlier one wins.
    EXPECT_EQ(nearestTrackPoint(track, kLookupT0 + seconds{1})->t, kLookupT0);
    EXPECT_EQ(nearestTrackPoint(track, kLookupT0 + seconds{8})->t, kLookupT0 + seconds{12});
    // Differences are compared in whole milliseconds: 1.9 ms and 1.1 ms both count as 1 ms, so
    // the earlier fix wins although the later one is nearer.
    const std::vector<TrackPoint> close{
        {1, 1, kLookupT0, std::nullopt, std::nullopt},
        {2, 2, kLookupT0 + std::chrono::microseconds{3000}, std::nullopt, std::nullopt}};
    EXPECT_EQ(nearestTrackPoint(close, kLookupT0 + std::chrono::microseconds{1900})->lat, 1.0);
    EXPECT_FALSE(nearestTrackPoint({}, kLookupT0).has_value());
}

// The searching lookups of a track in time order give what the walking ones give, on ties of
// whole milliseconds, on fixes that share a time and at both ends; a track out of order is
// still walked.
TEST(TrackLookupTest, SearchingInTimeOrderAgreesWithTheWalk) {
    using std::chrono::microseconds;
    const long offsetsUs[] = {0, 1200, 1900, 1900, 4000, 4000, 4700, 9000, 9300, 20000};
    std::vector<TrackPoint> track;
    for (std::size_t i = 0; i < std::size(offsetsUs); ++i) {
        track.push_back({double(i), double(i) * 2, kLookupT0 + microseconds{offsetsUs[i]},
                         std::nullopt, std::nullopt});
    }
    ASSERT_TRUE(trackInTimeOrder(track));
    const auto walkedNearest = [&](Instant at) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < track.size(); ++i) {
            const auto diff = [&](std::size_t k) {
                return std::abs(std::chrono::duration_cast<milliseconds>(track[k].t - at).count());
            };
            if (diff(i) < diff(best)) {
                best = i;
            }
        }
        return track[best].lat;
    };
    for (long us = -3000; us <= 24000; us += 100) {
        const Instant at = kLookupT0 + microseconds{us};
        SCOPED_TRACE(us);
        EXPECT_EQ(nearestTrackPointInOrder(track, at)->lat, walkedNearest(at));
        EXPECT_EQ(nearestTrackPoint(track, at)->lat, walkedNearest(at));
        EXPECT_EQ(interpolateGpsTrackAtInOrder(track, at), interpolateGpsTrackAt(track, at));
    }
    EXPECT_FALSE(nearestTrackPointInOrder({}, kLookupT0).has_value());
    EXPECT_FALSE(interpolateGpsTrackAtInOrder({}, kLookupT0).has_value());

    // Out of order: the walk finds the nearest wherever it lies.
    std::swap(track[1], track[8]);
    EXPECT_FALSE(trackInTimeOrder(track));
    EXPECT_EQ(nearestTrackPoint(track, kLookupT0 + microseconds{9100})->lat, 8.0);
}

}  // namespace
}  // namespace korvalt
