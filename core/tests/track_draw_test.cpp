/*
 * Checks buildVisibleTrackPixels in its two modes. Without a finish instant the expected list runs
 * from the newest fix back to the start mark; with one it runs forward in time, framed by the
 * start and finish marks. Fixes are given in metres around one shared origin, so an expected pixel
 * can be read off as x = 500 + east, y = 500 - north.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/geo/haversine.h"
#include "core/geo/track_draw.h"

namespace korvalt {
namespace {

using std::chrono::seconds;

const GpsPoint kDrawOrigin{60.0, 25.0};
const Instant kDrawT0 = instantFromEpochMicros(1'700'000'000'000'000);

// One pixel per metre, north up, the origin at pixel (500, 500).
SimilarityTransform northUp() {
    return SimilarityTransform{kDrawOrigin, {500, 500}, 1.0, 0.0, kDrawOrigin};
}

// Must use the same origin as northUp(), or every expected pixel shifts: fixAt(120, 80, 60) lands
// on (620, 420), 60 s after kDrawT0.
TrackPoint fixAt(double east, double north, int second) {
    const GpsPoint gps = fromEnu({east, north}, kDrawOrigin);
    TrackPoint p;
    p.lat = gps.lat;
    p.lon = gps.lon;
    p.t = kDrawT0 + seconds{second};
    return p;
}

// Each mark's GPS position and pixel agree under northUp(): 300 m east of the origin is pixel
// (800, 500).
CourseState marks() {
    CourseState course;
    MapEntity start;
    start.gps = kDrawOrigin;
    start.pixel = Pixel{500, 500};
    course.start = start;
    MapEntity finish;
    finish.gps = fromEnu({300, 0}, kDrawOrigin);
    finish.pixel = Pixel{800, 500};
    course.finish = finish;
    return course;
}

void expectPixels(const std::vector<Pixel>& actual, const std::vector<Pixel>& expected,
                  const char* name) {
    // Stops before the loop could index past a shorter list. The assertion leaves only this
    // helper, so the calling test goes on to its next check.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-6) << name << " " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-6) << name << " " << i;
    }
}

const auto kAll = [](const Pixel&) { return true; };

TEST(VisibleTrackPixelsTest, UnfinishedRunShowsTheLastPassFromTheStart) {
    // Two passes within 10 m of the start: the drawing begins at the later one.
    const std::vector<TrackPoint> track{fixAt(5, 0, 0),     fixAt(100, 0, 10), fixAt(200, 0, 20),
                                        fixAt(100, 50, 30), fixAt(8, 0, 40),   fixAt(50, 50, 50),
                                        fixAt(120, 80, 60)};
    // Newest first: the fixes at 60, 50 and 40 s, then the start pixel. The 40 s fix is 8 m from
    // the start and ends the walk, so the pass at 0 s is never reached.
    expectPixels(
        buildVisibleTrackPixels(marks(), std::nullopt, std::nullopt, kAll, track, northUp()),
        {{620, 420}, {550, 450}, {508, 500}, {500, 500}}, "two passes");

    // Fixes out of view are left out but the walk still stops at the pass.
    const auto leftHalf = [](const Pixel& p) { return p.x < 560; };
    expectPixels(
        buildVisibleTrackPixels(marks(), std::nullopt, std::nullopt, leftHalf, track, northUp()),
        {{550, 450}, {508, 500}, {500, 500}}, "left half");

    // A newest fix exactly on the start pixel is not repeated.
    const std::vector<TrackPoint> back{fixAt(100, 0, 0), fixAt(0, 0, 10)};
    expectPixels(
        buildVisibleTrackPixels(marks(), std::nullopt, std::nullopt, kAll, back, northUp()),
        {{500, 500}}, "ends on the start");

    // With no start mark the walk has nothing to end at, and the result is empty.
    CourseState noStart = marks();
    noStart.start.reset();
    EXPECT_TRUE(buildVisibleTrackPixels(noStart, std::nullopt, std::nullopt, kAll, track, northUp())
                    .empty());
}

TEST(VisibleTrackPixelsTest, FinishedRunIsFramedByStartAndFinish) {
    const std::vector<TrackPoint> track{fixAt(-50, 0, 0), fixAt(100, 0, 10), fixAt(200, 30, 20),
                                        fixAt(300, 10, 30), fixAt(400, 0, 40)};
    struct Case {
        const char* name;
        std::optional<Instant> start;
        Instant finish;
        std::function<bool(const Pixel&)> visible;
        std::vector<Pixel> expected;
    };
    // The window includes its end: a finish at 30 s keeps the fix of that second at (800, 490),
    // while a start at 5 s drops the one at 0 s.
    const Case cases[] = {
        {"window from the start instant",
         kDrawT0 + seconds{5},
         kDrawT0 + seconds{30},
         kAll,
         {{500, 500}, {600, 500}, {700, 470}, {800, 490}, {800, 500}}},
        {"without a start instant the window opens at the first fix",
         std::nullopt,
         kDrawT0 + seconds{20},
         kAll,
         {{500, 500}, {450, 500}, {600, 500}, {700, 470}, {800, 500}}},
        {"every fix out of view",
         kDrawT0,
         kDrawT0 + seconds{40},
         [](const Pixel& p) {
             // None of the five fixes lands on either pixel, the closest being (800, 490), so just
             // the frame remains.
             return p == Pixel{500, 500} || p == Pixel{800, 500};
         },
         {{500, 500}, {800, 500}}},
        {"invisible finish ends the list without it",
         kDrawT0 + seconds{5},
         kDrawT0 + seconds{20},
         [](const Pixel& p) { return p.x < 750; },
         {{500, 500}, {600, 500}, {700, 470}}},
    };
    for (const auto& c : cases) {
        // The finish instant is passed before the start, the reverse of the order in Case; swapped
        // arguments would still compile.
        expectPixels(
            buildVisibleTrackPixels(marks(), c.finish, c.start, c.visible, track, northUp()),
            c.expected, c.name);
    }

    // A finish instant alone is not enough: without the finish mark nothing is drawn.
    CourseState noFinish = marks();
    noFinish.finish.reset();
    EXPECT_TRUE(
        buildVisibleTrackPixels(noFinish, kDrawT0 + seconds{40}, kDrawT0, kAll, track, northUp())
            .empty());
    expectPixels(buildVisibleTrackPixels(marks(), kDrawT0, std::nullopt, kAll, {}, northUp()),
                 {{500, 500}, {800, 500}}, "no fixes");
}

}  // namespace
}  // namespace korvalt
