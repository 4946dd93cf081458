/*
 * Checks how a GPS session that was saved without a finish time is closed from its recorded track.
 * closeUnfinishedGpsSession edits the analysed course, the course state and the parameters in
 * place and also returns a summary, so the tests check that these agree with one another. A test
 * builds a Session, lays out a few fixes in metres east of one origin and in time after kT0,
 * closes the session and inspects what was kept, dropped or filled in. The last test covers the
 * separate rule for when a session counts as complete.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/geo/gps_session_close.h"
#include "core/geo/haversine.h"

namespace korvalt {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

const GpsPoint kHere{60.0, 25.0};
// Zero of the session clock: slot times and finishAt are measured from here, so a last fix at kT0
// plus 20 minutes gives a finishAt of 20 minutes.
const Instant kT0 = instantFromEpochMicros(1'700'000'000'000'000);

// The offset in metres is turned into latitude and longitude, so a distance measured back from the
// fixes is close to the offset but not exact; the tests compare it with a tolerance.
TrackPoint fix(double east, Duration at) {
    const GpsPoint gps = fromEnu({east, 0}, kHere);
    TrackPoint p;
    p.lat = gps.lat;
    p.lon = gps.lon;
    p.t = kT0 + at;
    return p;
}

// A session saved before its finish: `controls` controls placed, one slot per given time, the
// start and finish placed with plausible GPS positions, the analysed course matching.
struct Session {
    // Controls are held twice and share an index: state.controls[i] and course.controls[i] are the
    // same control. The finish is an extra last entry in course.controls, but a field of its own
    // in state.
    AnalysisCourse course;
    CourseState state;
    CourseParamsState params;

    // The number of slots is independent of the number of controls, so a test can have controls
    // without a slot.
    Session(std::vector<std::optional<Duration>> slotTimes, int controls) {
        course.start = Pixel{0, 0};
        MapEntity start;
        start.gps = kHere;
        start.pixel = Pixel{0, 0};
        state.start = start;
        MapEntity finish;
        // About 14 m from the start, while a test track may end 3000 m away; the finish is still
        // kept there, so distance from the last fix alone does not replace it.
        finish.gps = fromEnu({10, 10}, kHere);
        finish.pixel = Pixel{0, 100};
        state.finish = finish;
        for (int i = 0; i < controls; ++i) {
            ControlEntity c(i + 1, Pixel{100.0 * (i + 1), 0});
            c.gps = fromEnu({100.0 * (i + 1), 0}, kHere);
            // The GPS flag and trust level are set here so that a test can see them being cleared
            // on closing, and kpNumber so that it can see the number survive.
            c.gpsFixedFromGpsMode = true;
            c.gpsTrustLevel = GpsTrustLevel::weak;
            c.kpNumber = 31 + i;
            state.controls.push_back(c);
            AnalysisControl a;
            a.pixel = Pixel{100.0 * (i + 1), 0};
            course.controls.push_back(a);
        }
        AnalysisControl f;
        f.pixel = Pixel{0, 100};
        f.isFinish = true;
        course.controls.push_back(f);
        for (const auto& at : slotTimes) {
            KpParamSlot slot;
            slot.at = at;
            params.slots.push_back(slot);
        }
        // Differs from the track lengths used in the tests, which shows whether closing overwrote
        // the distance or left it alone.
        params.distanceKm = 7.0;
    }
};

TEST(GpsSessionCloseTest, ControlsFromTheFirstUnreachedSlotOnAreRemoved) {
    const std::vector<TrackPoint> track{fix(0, Duration{0}), fix(3000, minutes{20})};
    struct Case {
        const char* name;
        std::vector<std::optional<Duration>> slots;
        int controls;
        std::size_t kept;
        int removed;
    };
    // removed follows the slots, not the controls: with 5:00 and 25:00 against a 20:00 finish, one
    // of two slots goes and the count is 1, although the controls drop from three to one. A slot
    // exactly at 20:00 is kept. A zero time counts as unreached, so the 9:00 slot behind it goes
    // too.
    const Case cases[] = {
        // The 9:00 slot lies before the finish but comes after a slot without a time.
        {"5:00, none, 9:00", {minutes{5}, std::nullopt, minutes{9}}, 3, 1, 2},
        {"5:00, 25:00 with three controls", {minutes{5}, minutes{25}}, 3, 1, 1},
        {"all in time", {minutes{5}, minutes{20}}, 2, 2, 0},
        {"a zero time", {Duration{0}, minutes{9}}, 2, 0, 2},
    };
    for (const auto& c : cases) {
        // Closing changes the session in place, so a fresh one is needed for each case.
        Session s(c.slots, c.controls);
        const GpsDesktopCloseResult r =
            closeUnfinishedGpsSession(s.course, s.state, s.params, kT0, track, 15.0);
        EXPECT_TRUE(r.closed) << c.name;
        EXPECT_EQ(r.removedControls, c.removed) << c.name;
        EXPECT_EQ(r.finishAt, minutes{20}) << c.name;
        EXPECT_EQ(s.params.finishAt, minutes{20}) << c.name;
        EXPECT_EQ(s.params.slots.size(), c.kept) << c.name;
        EXPECT_EQ(s.state.controls.size(), c.kept) << c.name;
        // The extra entry is the finish, which must outlast the removed controls. The check is
        // fatal because back() on an empty list is undefined.
        ASSERT_EQ(s.course.controls.size(), c.kept + 1) << c.name;
        EXPECT_TRUE(s.course.controls.back().isFinish) << c.name;
        EXPECT_FALSE(r.startFinishChanged) << c.name;
        ASSERT_TRUE(r.distanceKm.has_value()) << c.name;
        EXPECT_NEAR(*r.distanceKm, 3.0, 1e-3) << c.name;
        EXPECT_EQ(s.params.distanceKm, *r.distanceKm) << c.name;
    }
}

TEST(GpsSessionCloseTest, KeptControlsAreRenumberedPlainMarks) {
    Session s({minutes{5}, minutes{25}}, 3);
    // Session numbers the first control 1 already; without this change the check for renumbering
    // would pass even if nothing were renumbered.
    s.state.controls[0].seq = 7;
    const std::vector<TrackPoint> track{fix(0, Duration{0}), fix(3000, minutes{20})};
    closeUnfinishedGpsSession(s.course, s.state, s.params, kT0, track, 15.0);
    ASSERT_EQ(s.state.controls.size(), 1u);
    const ControlEntity& kept = s.state.controls[0];
    EXPECT_EQ(kept.seq, 1);
    EXPECT_FALSE(kept.gpsFixedFromGpsMode);
    EXPECT_FALSE(kept.gpsTrustLevel.has_value());
    EXPECT_EQ(kept.kpNumber, 31);
    EXPECT_EQ(kept.pixel, (Pixel{100, 0}));
    // The analysed course was retimed against the new finish: leg 1 5:00, finish leg 15:00.
    EXPECT_EQ(s.course.controls[0].split, minutes{5});
    EXPECT_EQ(s.course.controls[1].split, minutes{15});
}

TEST(GpsSessionCloseTest, StartAndFinishMarksFromTheTrack) {
    // Starts 30 s after kT0 so that the two possible clock zeros give different finishes: 10:00
    // measured from kT0, 9:30 from the first fix.
    const TrackPoint first = fix(0, seconds{30});
    const TrackPoint last = fix(2000, minutes{10});
    const std::vector<TrackPoint> track{first, fix(1000, minutes{5}), last};

    {
        Session s({}, 0);
        // A start at latitude and longitude 0 takes the position of the first fix, while its pixel
        // on the map stays as placed.
        s.state.start->gps = GpsPoint{0, 0};
        const auto r =
            closeUnfinishedGpsSession(s.course, s.state, s.params, std::nullopt, track, 15.0);
        EXPECT_TRUE(r.startFinishChanged);
        EXPECT_EQ(s.state.start->gps, first.gps());
        EXPECT_EQ(s.state.start->pixel, (Pixel{0, 0}));
        // t0 defaults to the first fix.
        EXPECT_EQ(r.finishAt, minutes{10} - seconds{30});
    }
    {
        // No marks at all: both come from the track, the finish at the analysed finish pixel.
        Session s({}, 0);
        s.state.start.reset();
        s.state.finish.reset();
        const auto r = closeUnfinishedGpsSession(s.course, s.state, s.params, kT0, track, 15.0);
        EXPECT_TRUE(r.startFinishChanged);
        ASSERT_TRUE(s.state.start && s.state.finish);
        EXPECT_EQ(s.state.start->gps, first.gps());
        EXPECT_EQ(s.state.start->pixel, (Pixel{0, 0}));
        EXPECT_EQ(s.state.finish->gps, last.gps());
        EXPECT_EQ(s.state.finish->pixel, (Pixel{0, 100}));
        EXPECT_FALSE(s.state.finish->gpsFixedFromGpsMode);
    }
    {
        // A finish entry is made from the placed finish when the analysed course has none.
        Session s({}, 0);
        // The opposite direction to the block above: here the analysed course is empty and takes
        // its start and finish pixels from the placed marks.
        s.course.controls.clear();
        s.course.start.reset();
        closeUnfinishedGpsSession(s.course, s.state, s.params, kT0, track, 15.0);
        ASSERT_EQ(s.course.controls.size(), 1u);
        EXPECT_TRUE(s.course.controls[0].isFinish);
        EXPECT_EQ(s.course.controls[0].pixel, (Pixel{0, 100}));
        EXPECT_EQ(s.course.controls[0].lpPercent, s.params.finishLp);
        EXPECT_EQ(s.course.start, (Pixel{0, 0}));
    }
}

TEST(GpsSessionCloseTest, DegenerateTracks) {
    {
        // One fix cannot span a session, so the close is refused and leaves its inputs as they
        // were: one slot, and one control plus the finish.
        Session s({minutes{5}}, 1);
        const std::vector<TrackPoint> one{fix(0, Duration{0})};
        const auto r = closeUnfinishedGpsSession(s.course, s.state, s.params, kT0, one, 15.0);
        EXPECT_FALSE(r.closed);
        EXPECT_EQ(r.removedControls, 0);
        EXPECT_FALSE(r.finishAt.has_value());
        EXPECT_FALSE(s.params.finishAt.has_value());
        EXPECT_EQ(s.params.slots.size(), 1u);
        EXPECT_EQ(s.course.controls.size(), 2u);
    }
    {
        // Two fixes at one place and one instant: a one-second session with no length.
        Session s({Duration{500'000}, seconds{2}}, 2);
        const std::vector<TrackPoint> still{fix(0, Duration{0}), fix(0, Duration{0})};
        const auto r = closeUnfinishedGpsSession(s.course, s.state, s.params, kT0, still, 15.0);
        EXPECT_TRUE(r.closed);
        EXPECT_EQ(r.finishAt, seconds{1});
        EXPECT_EQ(r.removedControls, 1);
        EXPECT_FALSE(r.distanceKm.has_value());
        // Without a measurable length the earlier distance is kept rather than replaced by zero.
        EXPECT_EQ(s.params.distanceKm, 7.0);
    }
}

TEST(GpsSessionCloseTest, LogicallyComplete) {
    struct Case {
        std::optional<Duration> finishAt;
        bool frozen;
        bool anchors;
        bool complete;
    };
    // Completeness needs a finish time above zero and both flags; the failing rows break one
    // condition apiece. The last row shows that the smallest positive duration is enough.
    const Case cases[] = {
        {minutes{20}, true, true, true},   {minutes{20}, false, true, false},
        {minutes{20}, true, false, false}, {Duration{0}, true, true, false},
        {std::nullopt, true, true, false}, {Duration{1}, true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isGpsSessionLogicallyComplete(c.finishAt, c.frozen, c.anchors), c.complete);
    }
}

}  // namespace
}  // namespace korvalt
