/*
 * Exercises the course data held while planning and analysing: the marks on the map, the
 * parameters and tracks kept per work mode, and the analysis course. Parameters live in one state
 * per mode, whose slots follow the number of controls. applyParamsToAnalysisCourse then carries
 * slot numbers, stretch and times over to the analysis controls, turning times from the start into
 * splits per leg.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/models/analysis_models.h"
#include "core/models/course_params.h"
#include "core/models/course_state.h"
#include "core/models/mode_tracks.h"

namespace korvalt {
namespace {

using std::chrono::minutes;

// Sets only the fields that the start and finish checks depend on; the rest keep their defaults.
MapEntity mark(GpsPoint gps, std::optional<Pixel> pixel, bool fromGpsMode) {
    MapEntity m;
    m.gps = gps;
    m.pixel = pixel;
    m.gpsFixedFromGpsMode = fromGpsMode;
    return m;
}

TEST(CourseStateTest, StartFinishAndGpsAnchors) {
    struct Case {
        const char* name;
        std::optional<MapEntity> start;
        std::optional<MapEntity> finish;
        bool hasStartFinish;
        bool gpsAnchors;
    };
    const GpsPoint here{60.1, 24.9};
    const Pixel px{10, 20};
    // hasStartFinish needs both marks with a pixel and ignores the GPS side. The anchors ask for
    // more: both positions must come from GPS mode, and (0, 0) does not count as a position, so
    // that row has a start and finish but no anchors.
    const Case cases[] = {
        {"both from GPS mode", mark(here, px, true), mark(here, px, true), true, true},
        {"finish at (0, 0)", mark(here, px, true), mark({0, 0}, px, true), true, false},
        {"start computed from pixel", mark(here, px, false), mark(here, px, true), true, false},
        {"finish without pixel", mark(here, px, true), mark(here, std::nullopt, true), false,
         false},
        {"no start", std::nullopt, mark(here, px, true), false, false},
    };
    for (const auto& c : cases) {
        CourseState course;
        course.start = c.start;
        course.finish = c.finish;
        EXPECT_EQ(course.hasStartFinish(), c.hasStartFinish) << c.name;
        EXPECT_EQ(course.gpsAnchorsFromGpsMode(), c.gpsAnchors) << c.name;
    }

    CourseState course;
    course.start = mark(here, px, true);
    course.controls.emplace_back(1, Pixel{5, 6});
    EXPECT_EQ(course.controls[0].pixel, (Pixel{5, 6}));
    // A control placed by pixel alone has no usable GPS position until one is set.
    EXPECT_FALSE(course.controls[0].gps.isPlausible());
    course.clearStart();
    EXPECT_FALSE(course.start.has_value());
}

TEST(ModeParamsBagTest, FreshDefaultsAndClearAllMakesNewObjects) {
    ModeParamsBag bag;
    for (WorkMode mode : kWorkModes) {
        const CourseParamsState& s = bag[mode];
        EXPECT_EQ(s.distanceKm, 5.0);
        EXPECT_EQ(s.finishLp, 20.0);
        EXPECT_FALSE(s.startClock.has_value());
        EXPECT_FALSE(s.finishAt.has_value());
        EXPECT_TRUE(s.slots.empty());
    }
    // Modes must not share a state, or an edit in one would show up in the other.
    EXPECT_NE(&bag[WorkMode::mapPlan], &bag[WorkMode::gpsFact]);

    bag[WorkMode::gpsFact].distanceKm = 7.5;
    // Holding the shared pointer keeps the old state alive across clearAll, which puts a new
    // object in the bag instead of resetting the old one. Code that needs the current state must
    // therefore fetch it again after a clear.
    const std::shared_ptr<CourseParamsState> held = bag.shared(WorkMode::gpsFact);
    bag.clearAll();
    // The old state is still a valid object, no longer the bag's, and untouched by the clear.
    EXPECT_EQ(held->distanceKm, 7.5);
    EXPECT_NE(held.get(), &bag[WorkMode::gpsFact]);
    EXPECT_EQ(bag[WorkMode::gpsFact].distanceKm, 5.0);
    // Writing through the old pointer no longer reaches the bag.
    held->distanceKm = 1.0;
    EXPECT_EQ(bag[WorkMode::gpsFact].distanceKm, 5.0);

    // Copies never share states with the original.
    ModeParamsBag copy = bag;
    // Copying the bag clones the states behind its shared pointers; copying the pointers alone
    // would let this write change the original.
    copy[WorkMode::mapPlan].finishLp = 99.0;
    EXPECT_EQ(bag[WorkMode::mapPlan].finishLp, 20.0);
}

TEST(ModeParamsBagTest, SyncControlCountAndStretch) {
    CourseParamsState s;
    s.syncControlCount(2);
    s.slots[0].at = minutes(5);
    s.slots[1].number = 42;
    // Growing keeps the edited slots and appends new ones, numbered by position (3 and 4 here)
    // with the default stretch of 20 and no time.
    s.syncControlCount(4);
    ASSERT_EQ(s.slots.size(), 4u);
    EXPECT_EQ(s.slots[0].at, Duration{minutes(5)});
    EXPECT_EQ(s.slots[1].number, 42);
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(s.slots[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(s.slots[i].lpPercent, 20.0);
        EXPECT_FALSE(s.slots[i].at.has_value());
    }
    // Shrinking drops slots from the end, so the first keeps its time.
    s.syncControlCount(1);
    ASSERT_EQ(s.slots.size(), 1u);
    EXPECT_EQ(s.slots[0].at, Duration{minutes(5)});
    // A negative count is treated as zero.
    s.syncControlCount(-3);
    EXPECT_TRUE(s.slots.empty());

    ModeParamsBag bag;
    // The bag-wide call gives new slots in both checked modes the passed stretch. The next line
    // then grows one mode alone, so the stretch below has to reach slot lists of different
    // lengths.
    bag.syncControlCount(3, 12.5);
    bag[WorkMode::mapPlan].syncControlCount(4);
    EXPECT_EQ(bag[WorkMode::gpsFact].slots.at(2).lpPercent, 12.5);
    // Overwrites the finish and the existing slots, including those created with 12.5.
    bag.applyStretchLp(35);
    for (WorkMode mode : kWorkModes) {
        EXPECT_EQ(bag[mode].finishLp, 35.0);
        for (const auto& slot : bag[mode].slots) {
            EXPECT_EQ(slot.lpPercent, 35.0);
        }
    }
}

// With n = 0 the result is a track without points, which differs from having no track at all.
PixelTrack trackOf(std::size_t n) {
    PixelTrack t;
    t.points.resize(n);
    return t;
}

TEST(ModeTrackBagTest, NonEmptyReadsTheBagOnEveryPass) {
    ModeTrackBag bag;
    EXPECT_FALSE(bag.hasGps());
    // The mode now has a track, but an empty one, and nonEmpty must skip it.
    bag[WorkMode::mapPlan] = trackOf(0);
    bag[WorkMode::gpsFact] = trackOf(3);
    EXPECT_TRUE(bag.hasGps());

    // The range is taken once and reused after the bag changes. It looks into the bag rather than
    // copying it, so the bag has to outlive it.
    const auto range = bag.nonEmpty();
    const auto modes = [&] {
        std::vector<std::pair<WorkMode, std::size_t>> out;
        for (const auto& [mode, track] : range) {
            out.emplace_back(mode, track.points.size());
        }
        return out;
    };
    using Seen = std::vector<std::pair<WorkMode, std::size_t>>;
    EXPECT_EQ(modes(), (Seen{{WorkMode::gpsFact, 3}}));

    bag[WorkMode::mapPlan] = trackOf(2);
    // The order is that of the modes, not of assignment: mapPlan was filled last and comes first.
    EXPECT_EQ(modes(), (Seen{{WorkMode::mapPlan, 2}, {WorkMode::gpsFact, 3}}));

    bag.clearAll();
    EXPECT_EQ(modes(), Seen{});
    EXPECT_FALSE(bag[WorkMode::gpsFact].has_value());
    EXPECT_FALSE(bag.hasGps());
}

AnalysisControl control(Pixel p, bool isFinish = false) {
    AnalysisControl c;
    c.pixel = p;
    c.isFinish = isFinish;
    return c;
}

// Three controls and a finish.
AnalysisCourse fourLegCourse() {
    AnalysisCourse course;
    course.start = Pixel{0, 0};
    course.controls = {control({10, 0}), control({20, 0}), control({30, 0}),
                       control({40, 0}, true)};
    return course;
}

TEST(AnalysisCourseTest, OrderedPixelsAndFinish) {
    AnalysisCourse course = fourLegCourse();
    // The start, three controls and the finish.
    EXPECT_EQ(course.orderedPixels().size(), 5u);
    EXPECT_EQ(course.orderedPixels().front(), (Pixel{0, 0}));
    ASSERT_NE(course.finish(), nullptr);
    // finish points into the controls vector, so the pointer must not be kept across changes to
    // that vector.
    EXPECT_EQ(course.finish(), &course.controls.back());
    EXPECT_TRUE(course.hasStartAndFinish());

    // Without a start the pixels simply begin at the first control.
    course.start.reset();
    course.controls.pop_back();
    EXPECT_EQ(course.orderedPixels(), (std::vector<Pixel>{{10, 0}, {20, 0}, {30, 0}}));
    EXPECT_EQ(course.finish(), nullptr);
    EXPECT_FALSE(course.hasStartAndFinish());
}

TEST(AnalysisCourseTest, ApplyParamsDerivesSplitsUntilTheChainBreaks) {
    using Opt = std::optional<Duration>;
    const Opt none;
    struct Case {
        const char* name;
        std::vector<Opt> slotTimes;
        Opt finishAt;
        std::vector<Opt> splits;
    };
    // Slot times count from the start, and a split is the difference from the previous time: 5,
    // 12, 20 and a finish at 30 give 5, 7, 8 and 10. A missing time, or one not later than its
    // predecessor, leaves that split and those after it empty. So in 5, 4, 9 the 9 gets no split,
    // although it is later than 5.
    const Case cases[] = {
        {"missing time breaks",
         {minutes(5), minutes(12), none},
         minutes(30),
         {minutes(5), minutes(7), none, none}},
        {"earlier time breaks",
         {minutes(5), minutes(4), minutes(9)},
         minutes(30),
         {minutes(5), none, none, none}},
        {"zero first time breaks",
         {minutes(0), minutes(4), minutes(9)},
         minutes(30),
         {none, none, none, none}},
        {"all timed",
         {minutes(5), minutes(12), minutes(20)},
         minutes(30),
         {minutes(5), minutes(7), minutes(8), minutes(10)}},
        {"equal finish time breaks",
         {minutes(5), minutes(12), minutes(20)},
         minutes(20),
         {minutes(5), minutes(7), minutes(8), none}},
        {"fewer slots than controls", {minutes(5)}, minutes(30), {minutes(5), none, none, none}},
    };
    for (const auto& c : cases) {
        AnalysisCourse course = fourLegCourse();
        for (auto& control : course.controls) {
            control.split = minutes(99);  // stale values must be overwritten
        }
        CourseParamsState params;
        // The slots must exist before times are written into them. One slot for three controls
        // leaves the other two untimed.
        params.syncControlCount(static_cast<int>(c.slotTimes.size()));
        for (std::size_t i = 0; i < c.slotTimes.size(); ++i) {
            params.slots[i].at = c.slotTimes[i];
        }
        params.finishAt = c.finishAt;
        applyParamsToAnalysisCourse(course, params);
        std::vector<Opt> splits;
        for (const auto& control : course.controls) {
            splits.push_back(control.split);
        }
        EXPECT_EQ(splits, c.splits) << c.name;
    }
}

TEST(AnalysisCourseTest, ApplyParamsWritesLabelsAndStretch) {
    AnalysisCourse course;
    course.start = Pixel{0, 0};
    // The finish sits in the middle here to show that only the ordinary controls count slots.
    course.controls = {control({1, 0}), control({2, 0}, true), control({3, 0}), control({4, 0})};
    course.controls[2].label = 77;
    course.controls[3].label = 88;
    course.controls[3].lpPercent = 5.0;

    CourseParamsState params;
    params.syncControlCount(2);
    params.slots[0].number = 31;
    params.slots[0].lpPercent = 10.0;
    params.slots[1].number.reset();
    params.slots[1].lpPercent = 15.0;
    params.finishLp = 40.0;
    applyParamsToAnalysisCourse(course, params);

    EXPECT_EQ(course.controls[0].label, 31);
    EXPECT_EQ(course.controls[0].lpPercent, 10.0);
    // The finish takes finishLp and uses up no slot, so the control after it reads the second
    // slot.
    EXPECT_EQ(course.controls[1].lpPercent, 40.0);
    EXPECT_FALSE(course.controls[1].label.has_value());
    // A slot without a number labels its control with its 1-based position.
    EXPECT_EQ(course.controls[2].label, 2);
    EXPECT_EQ(course.controls[2].lpPercent, 15.0);
    // Beyond the slots, label and stretch stay.
    EXPECT_EQ(course.controls[3].label, 88);
    EXPECT_EQ(course.controls[3].lpPercent, 5.0);
}

}  // namespace
}  // namespace korvalt
