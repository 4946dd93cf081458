/*
 * Checks buildDemoTestTrack, which makes up a run from start through the controls to the finish,
 * as pixel points and matching GPS fixes. Missing GPS ends are filled with defaults, and the
 * course length sets the scale between pixels and metres. Bad input is refused with fixed
 * messages, by ArgumentError for the arguments and StateError when no transform can be built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/iso8601.h"
#include "core/geo/demo_test_track.h"

namespace korvalt {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

const DemoImageSize kImage{1000, 500};
const Pixel kDemoStart{100, 250};
const Pixel kFinish{900, 250};

// No controls and no GPS ends, with a nominal length of 1 km over the 800 px from start to finish.
DemoTestTrack buildStraight(Duration play) {
    return buildDemoTestTrack(kFinish, std::nullopt, std::nullopt, {}, kDemoStart, play, 1.0,
                              kImage);
}

TEST(DemoTestTrackTest, StartFinishRunLeavesTheMapAndTakesThePlayTime) {
    const DemoTestTrack run = buildStraight(milliseconds{90'500});

    // One point per whole second from 0 to 90 makes 91, and the end at 90.5 s adds one more.
    ASSERT_EQ(run.pixelPoints.size(), 92u);
    EXPECT_EQ(run.pixelPoints.front().x, kDemoStart.x);
    EXPECT_EQ(run.pixelPoints.front().y, kDemoStart.y);
    EXPECT_EQ(run.pixelPoints.front().tSec, 0.0);
    EXPECT_EQ(run.pixelPoints[90].tSec, 90.0);
    EXPECT_EQ(run.pixelPoints.back().tSec, 90.5);
    EXPECT_NEAR(run.pixelPoints.back().x, kFinish.x, 1e-9);
    EXPECT_NEAR(run.pixelPoints.back().y, kFinish.y, 1e-9);
    // The only leg is the longest, so it runs out beyond the nearer (bottom) edge.
    EXPECT_TRUE(std::any_of(run.pixelPoints.begin(), run.pixelPoints.end(),
                            [](const PixelTrackPoint& p) { return p.y > 500.0; }));
    // The detour off the map makes the run longer than the nominal 1000 m, which only fixes the
    // scale.
    EXPECT_GE(run.lengthM, 1500.0);

    EXPECT_TRUE(run.startDefaulted);
    EXPECT_TRUE(run.finishDefaulted);
    EXPECT_EQ(run.gpsStart, (GpsPoint{55.75, 37.61}));
    // North-up at 1000 m over 800 px: the finish is 1000 m due east of the start.
    EXPECT_NEAR(run.gpsFinish.lat, 55.75, 1e-9);
    EXPECT_GT(run.gpsFinish.lon, 37.61);

    // Both lists describe the same moments index by index, so their sizes must match.
    ASSERT_EQ(run.trackPoints.size(), run.pixelPoints.size());
    EXPECT_EQ(formatIsoUtc(run.trackPoints.front().t), "2026-08-18T12:00:00.000Z");
    EXPECT_NEAR(run.trackPoints.front().lat, 55.75, 1e-9);
    EXPECT_NEAR(run.trackPoints.front().lon, 37.61, 1e-9);
    // 90.5 s after the first fix at 12:00:00.
    EXPECT_EQ(formatIsoUtc(run.trackPoints.back().t), "2026-08-18T12:01:30.500Z");
    EXPECT_NEAR(run.trackPoints.back().lat, run.gpsFinish.lat, 1e-9);
    EXPECT_NEAR(run.trackPoints.back().lon, run.gpsFinish.lon, 1e-9);
    EXPECT_EQ(run.trackPoints.front().trustLevel, GpsTrustLevel::ok);
    EXPECT_EQ(run.duration, milliseconds{90'500});
    EXPECT_TRUE(run.controlTimes.empty());

    // When the play time is a whole number of seconds, the end falls on the last step and is not
    // added twice.
    EXPECT_EQ(buildStraight(std::chrono::seconds{90}).pixelPoints.size(), 91u);
}

TEST(DemoTestTrackTest, ControlsArePassedInOrderAndGivenGpsIsKept) {
    const std::vector<Pixel> controls{{300, 100}, {600, 400}, {800, 120}};
    const GpsPoint startGps{60.0, 25.0};
    const GpsPoint finishGps{60.001, 25.02};
    // The finish GPS comes before the start GPS. Both have the same type, so the compiler would
    // not notice a swap.
    const DemoTestTrack run = buildDemoTestTrack(kFinish, finishGps, startGps, controls, kDemoStart,
                                                 std::chrono::seconds{600}, 2.0, kImage);
    EXPECT_FALSE(run.startDefaulted);
    EXPECT_FALSE(run.finishDefaulted);
    EXPECT_EQ(run.gpsStart, startGps);
    EXPECT_EQ(run.gpsFinish, finishGps);
    ASSERT_EQ(run.controlTimes.size(), 3u);
    Duration previous{0};
    for (const Duration t : run.controlTimes) {
        // Starting from zero, this also requires the first control to come after the start.
        EXPECT_GT(t, previous);
        // A count is in microseconds, so a remainder of zero modulo 1000 means no part below a
        // millisecond.
        EXPECT_EQ(t.count() % 1000, 0) << "whole milliseconds";
        previous = t;
    }
    EXPECT_LT(previous, std::chrono::seconds{600});
    // The run is at each control at its control time.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const double t = toSeconds(run.controlTimes[i]);
        // Points stand at whole seconds, so cutting the time gives the index of the last point at
        // or before the control. The runner may still be up to a second away, hence the 20 px
        // tolerance.
        const auto& before = run.pixelPoints[static_cast<std::size_t>(t)];
        EXPECT_LT(std::hypot(before.x - controls[i].x, before.y - controls[i].y), 20.0)
            << "control " << i;
    }
}

TEST(DemoTestTrackTest, RefusesWithByteExactMessages) {
    struct Case {
        const char* name;
        Pixel finish;
        std::optional<GpsPoint> startGps;
        std::optional<GpsPoint> finishGps;
        Duration play;
        double km;
        DemoImageSize image;
        std::string message;
        bool stateError;
    };
    const GpsPoint here{60.0, 25.0};
    // A course length of 0, a start on the finish and a map 1 px wide share one message. A play
    // time of 0.4 ms is above zero but counts as none. Equal GPS ends pass the argument checks and
    // fail only when the transform is built, so that row expects StateError.
    const Case cases[] = {
        {"course length 0", kFinish, std::nullopt, std::nullopt, hours{1}, 0.0, kImage,
         "Need S/F geometry, Length > 0 and a map", false},
        {"start on finish", kDemoStart, std::nullopt, std::nullopt, hours{1}, 1.0, kImage,
         "Need S/F geometry, Length > 0 and a map", false},
        {"no map",
         kFinish,
         std::nullopt,
         std::nullopt,
         hours{1},
         1.0,
         {1, 500},
         "Need S/F geometry, Length > 0 and a map",
         false},
        {"0.4 ms", kFinish, std::nullopt, std::nullopt, std::chrono::microseconds{400}, 1.0, kImage,
         "T_play must be > 0", false},
        {"49 h", kFinish, std::nullopt, std::nullopt, hours{49}, 1.0, kImage,
         "T_play must be at most 48 h", false},
        {"same GPS at start and finish", kFinish, here, here, hours{1}, 1.0, kImage,
         "Test: cannot build GPS↔pixel transform", true},
    };
    for (const auto& c : cases) {
        try {
            buildDemoTestTrack(c.finish, c.finishGps, c.startGps, {}, kDemoStart, c.play, c.km,
                               c.image);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const StateError& e) {
            // The flag ties each message to its exception type; an error of another kind is not
            // caught here and fails the test.
            EXPECT_TRUE(c.stateError) << c.name;
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        } catch (const ArgumentError& e) {
            EXPECT_FALSE(c.stateError) << c.name;
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
    }
    // The longest play time accepted is built in full.
    EXPECT_EQ(buildStraight(hours{48}).pixelPoints.size(), 48u * 3600u + 1u);
}

}  // namespace
}  // namespace korvalt
