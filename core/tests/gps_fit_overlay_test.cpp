/*
 * Pins down how a GPS fit overlay, which is a clock offset plus a map of course points locked to
 * pixels, is written to and read from JSON and how it moves a recorded track. The JSON tests
 * compare exact text or the parsed fields, and separate input that falls back to a default from
 * input that throws. The geometry tests share PunchedRun, a synthetic straight run whose fixes are
 * one second apart, so an index into the result is also a time on the recorded clock.
 * applyPunchLocks and applyClockOffset are tested alone, then together through applyGpsFitOverlay,
 * where punch times are matched against the shifted clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/geo/gps_fit_overlay.h"

namespace korvalt {
namespace {

std::string dumped(const GpsFitOverlay& overlay) {
    return dumpJsonLine(overlay.toJson());
}

GpsFitOverlay readOverlay(const char* text) {
    return GpsFitOverlay::fromJson(parseJson(text));
}

TEST(GpsFitOverlayTest, IdentityWritesAndReadsBack) {
    const GpsFitOverlay identity;
    EXPECT_TRUE(identity.isIdentity());
    EXPECT_EQ(dumped(identity), R"({"clockOffsetSec":0.0,"locks":{}})");
    EXPECT_TRUE(readOverlay(R"({"clockOffsetSec":0.0,"locks":{}})").isIdentity());
    // A null document, an empty object and an array all fall back to the identity instead of
    // throwing; a throw is kept for numbers of the wrong type.
    EXPECT_TRUE(GpsFitOverlay::fromJson(Json()).isIdentity());
    EXPECT_TRUE(readOverlay("{}").isIdentity());
    EXPECT_TRUE(readOverlay("[1, 2]").isIdentity());

    // The offset is judged by its size with a small tolerance: 5e-10 s still counts as identity,
    // while -2e-9 s does not. One lock is enough to lose identity even with a zero offset.
    EXPECT_TRUE((GpsFitOverlay{5e-10, {}}.isIdentity()));
    EXPECT_FALSE((GpsFitOverlay{-2e-9, {}}.isIdentity()));
    EXPECT_FALSE((GpsFitOverlay{0.0, {{0, {1, 1}}}}.isIdentity()));
}

TEST(GpsFitOverlayTest, LocksKeepTheirOrderThroughJson) {
    // Key 3 is put in ahead of key 0, so the expected text shows that locks are written in
    // insertion order and not sorted by index.
    const GpsFitOverlay overlay{12.5, {{3, {10, 20}}, {0, {1.5, -2}}}};
    const std::string text = dumped(overlay);
    EXPECT_EQ(
        text,
        R"({"clockOffsetSec":12.5,"locks":{"3":{"x":10.0,"y":20.0},"0":{"x":1.5,"y":-2.0}}})");
    const GpsFitOverlay back = GpsFitOverlay::fromJson(parseJson(text));
    EXPECT_EQ(back.clockOffsetSec, 12.5);
    EXPECT_EQ(back.locks, overlay.locks);

    // copyWith swaps the locks and keeps the clock.
    const GpsFitOverlay unlocked = overlay.copyWith({});
    EXPECT_EQ(unlocked.clockOffsetSec, 12.5);
    EXPECT_TRUE(unlocked.locks.empty());

    // Each pixel is locked to itself under its own position in the list, with no clock shift.
    const std::vector<Pixel> ordered{{1, 2}, {3, 4}, {5, 6}};
    const GpsFitOverlay autofit = autofitLocks(ordered);
    EXPECT_EQ(autofit.clockOffsetSec, 0.0);
    EXPECT_EQ(autofit.locks, (PunchLocks{{0, {1, 2}}, {1, {3, 4}}, {2, {5, 6}}}));
}

TEST(GpsFitOverlayTest, ReadsLockEntriesLeniently) {
    struct Case {
        const char* name;
        const char* json;
        PunchLocks locks;
    };
    // In the repeated index case "3" and "03" both parse to 3: the later entry supplies x = 2,
    // while the lock keeps its first place ahead of index 1. An entry that is not an object is
    // dropped without failing the read.
    const Case cases[] = {
        {"missing y reads as 0", R"({"locks":{"3":{"x":10}}})", {{3, {10, 0}}}},
        {"null coordinates read as 0", R"({"locks":{"1":{"x":null,"y":4}}})", {{1, {0, 4}}}},
        {"signed keys",
         R"({"locks":{"-2":{"x":1,"y":1},"+4":{"x":2,"y":2}}})",
         {{-2, {1, 1}}, {4, {2, 2}}}},
        {"a later equal index replaces in place",
         R"({"locks":{"3":{"x":1},"1":{"x":5},"03":{"x":2}}})",
         {{3, {2, 0}}, {1, {5, 0}}}},
        {"a value that is not an object", R"({"locks":{"2":5,"4":[1,2]}})", {}},
        {"locks that are not an object", R"({"locks":[{"x":1}]})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readOverlay(c.json).locks, c.locks);
    }

    // Keys that are not whole decimal numbers that fit name no course point.
    for (const char* key : {"x", "1.5", "99999999999999999999", "-99999999999999999999", "", " 3",
                            "3 ", "0x3", "+-3", "1e2"}) {
        SCOPED_TRACE(key);
        // The entry's value is well formed, so the key alone must be the reason it is dropped. The
        // two 20-digit keys are past the range of a 64-bit integer and must be skipped rather than
        // wrapped or clamped.
        Json json = Json::object();
        json["locks"][key] = Json{{"x", 1.0}, {"y", 2.0}};
        EXPECT_TRUE(GpsFitOverlay::fromJson(json).locks.empty());
    }
}

TEST(GpsFitOverlayTest, MistypedNumbersFailTheRead) {
    // A string, boolean or array in place of a number throws, unlike null or an absent value,
    // which read as 0.
    for (const char* text :
         {R"({"clockOffsetSec":"5"})", R"({"clockOffsetSec":true,"locks":{}})",
          R"({"locks":{"1":{"x":"1","y":0}}})", R"({"locks":{"1":{"x":0,"y":[0]}}})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(readOverlay(text), TypeError);
    }
    EXPECT_EQ(readOverlay(R"({"clockOffsetSec":null})").clockOffsetSec, 0.0);
    EXPECT_EQ(readOverlay(R"({"clockOffsetSec":-7})").clockOffsetSec, -7.0);
}

// Course S, C1, F along y = 100 and a straight run at 10 px/s past it, one point a second from
// 0 s to 100 s; the course is punched at 0, 40 and 80 s.
struct PunchedRun {
    // ordered and punches run in parallel: punch i is the time at which ordered[i] is reached, for
    // example 40 s at x = 400.
    std::vector<Pixel> ordered{{0, 100}, {400, 100}, {800, 100}};
    std::vector<double> punches{0, 40, 80};
    std::vector<PixelTrackPoint> points;

    PunchedRun() {
        // Gives 101 points with index equal to seconds; the last one, at x = 1000, leaves 20
        // points beyond the final punch for checking that the tail stays put.
        for (int t = 0; t <= 100; ++t) {
            points.push_back({10.0 * t, 100.0, static_cast<double>(t)});
        }
    }
};

// The locks are moved off their course points by different amounts, S by (5, 20), C1 by (20, -40)
// and F by (-10, 30), so a plain shift of the track cannot meet two of them.
const Pixel kLockS{5, 120};
const Pixel kLockC1{420, 60};
const Pixel kLockF{790, 130};

// Position may differ by rounding, but time is compared exactly because bending the track must not
// retime it.
void expectAt(const PixelTrackPoint& p, const Pixel& expected, double tSec) {
    EXPECT_NEAR(p.x, expected.x, 1e-9) << "at " << tSec << " s";
    EXPECT_NEAR(p.y, expected.y, 1e-9) << "at " << tSec << " s";
    EXPECT_EQ(p.tSec, tSec);
}

// Compares without tolerance, so a point that was recomputed to nearly the same place still fails.
// The size check returns from this helper alone: it protects the indexing below, and the calling
// test carries on.
void expectUnchanged(const std::vector<PixelTrackPoint>& actual,
                     const std::vector<PixelTrackPoint>& expected, std::size_t from = 0) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = from; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].x, expected[i].x) << i;
        EXPECT_EQ(actual[i].y, expected[i].y) << i;
        EXPECT_EQ(actual[i].tSec, expected[i].tSec) << i;
    }
}

TEST(GpsFitOverlayTest, TwoLocksBendTheStretchBetweenTheirPunches) {
    const PunchedRun run;
    const auto out =
        applyPunchLocks(run.ordered, {{0, kLockS}, {2, kLockF}}, run.points, run.punches);
    // The stretch maps (0, 100) to (5, 120) and (800, 100) to (790, 130), so the point at 40 s is
    // expected at (397.5, 125); C1 has no lock here and does not split it.
    expectAt(out[0], kLockS, 0);
    expectAt(out[80], kLockF, 80);
    // A similarity keeps the straight run straight: halfway in time is halfway between locks.
    expectAt(out[40], {(kLockS.x + kLockF.x) / 2, (kLockS.y + kLockF.y) / 2}, 40);
    expectUnchanged(out, run.points, 81);

    // A punch halfway between two fixes takes the earlier one; the later lies outside the window.
    const std::vector<double> between{0, 40.5, 80};
    const auto tied =
        applyPunchLocks(run.ordered, {{0, kLockS}, {1, kLockC1}}, run.points, between);
    expectAt(tied[40], kLockC1, 40);
    expectUnchanged(tied, run.points, 41);
}

TEST(GpsFitOverlayTest, EveryLockIsPassedAtItsPunchTime) {
    const PunchedRun run;
    // Inserted out of order: stretches follow the course order.
    const auto out = applyPunchLocks(run.ordered, {{2, kLockF}, {0, kLockS}, {1, kLockC1}},
                                     run.points, run.punches);
    expectAt(out[0], kLockS, 0);
    // Every stretch has its own similarity and C1 is the shared end of both: the midpoints come
    // out at (212.5, 90) and (605, 95).
    expectAt(out[20], {(kLockS.x + kLockC1.x) / 2, (kLockS.y + kLockC1.y) / 2}, 20);
    expectAt(out[40], kLockC1, 40);
    expectAt(out[60], {(kLockC1.x + kLockF.x) / 2, (kLockC1.y + kLockF.y) / 2}, 60);
    expectAt(out[80], kLockF, 80);
    expectUnchanged(out, run.points, 81);
}

TEST(GpsFitOverlayTest, UnusableLocksAndPunchesChangeNothing) {
    const PunchedRun run;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        PunchLocks locks;
        std::vector<double> punches;
    };
    // These cases leave fewer than two usable locks, give a stretch no forward time, or, with two
    // locks on one pixel, would shrink the whole stretch to a single point.
    const std::vector<Case> cases{
        {"one lock", {{1, kLockC1}}, run.punches},
        {"a key of -1", {{-1, kLockS}, {1, kLockC1}}, run.punches},
        {"a key of the pixel count", {{1, kLockC1}, {3, kLockF}}, run.punches},
        {"equal punch times", {{1, kLockC1}, {2, kLockF}}, {0, 40, 40}},
        {"punch times running back", {{1, kLockC1}, {2, kLockF}}, {0, 40, 30}},
        {"no punch time for a lock", {{1, kLockC1}, {2, kLockF}}, {0, 40}},
        {"an unreadable punch time", {{0, kLockS}, {1, kLockC1}}, {nan, 40, 80}},
        {"two locks on one pixel", {{0, kLockC1}, {1, kLockC1}}, run.punches},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectUnchanged(applyPunchLocks(run.ordered, c.locks, run.points, c.punches), run.points);
    }
    // A run that stands still gives no direction to turn.
    std::vector<PixelTrackPoint> still;
    for (int t = 0; t <= 100; ++t) {
        still.push_back({50, 50, static_cast<double>(t)});
    }
    expectUnchanged(applyPunchLocks(run.ordered, {{0, kLockS}, {1, kLockC1}}, still, run.punches),
                    still);
    const std::vector<PixelTrackPoint> single{run.points[0]};
    expectUnchanged(applyPunchLocks(run.ordered, {{0, kLockS}, {1, kLockC1}}, single, run.punches),
                    single);
}

TEST(GpsFitOverlayTest, ClockOffsetShiftsTimesBeforeTheLocks) {
    const PunchedRun run;
    // The first point lies at 0 s, so adding even 5e-13 would show in the exact comparison; an
    // offset this small must be skipped altogether.
    expectUnchanged(applyClockOffset(run.points, 5e-13), run.points);
    const auto shifted = applyClockOffset(run.points, -2.5);
    EXPECT_EQ(shifted[10].tSec, 7.5);
    EXPECT_EQ(shifted[10].x, run.points[10].x);

    // Five seconds later on the clock, the point recorded at 75 s is the one punched at 80 s.
    const GpsFitOverlay overlay{5.0, {{0, kLockS}, {2, kLockF}}};
    const auto out = applyGpsFitOverlay(run.ordered, overlay, run.points, run.punches);
    ASSERT_EQ(out.size(), run.points.size());
    EXPECT_EQ(out[0].tSec, 5.0);
    expectAt(out[75], kLockF, 80);
    // This point now lies at 81 s, past the last punch, so its position stays although its time
    // has moved.
    EXPECT_EQ(out[76].x, run.points[76].x);
}

}  // namespace
}  // namespace korvalt
