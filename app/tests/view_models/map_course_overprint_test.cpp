/*
 * Checks the circles, legs, numbers and start triangle of a course drawn over a map, for two views
 * that share the colours and sizes but not the rules. The analysis view takes one list of controls
 * in which an entry may be flagged as the finish, and returns its lines in legs. The canvas view
 * takes placed entities whose pixels may be absent; with controls placed, each line hangs on the
 * control it leads to, and the line into the finish stands apart as lastLeg. Small builders make
 * the inputs, and the expected pixels follow from a circle diameter of 10.
 */
#include "app/view_models/map_course_overprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace korvalt {
namespace {

constexpr double kPi = std::numbers::pi;

// The finish flag is left at its default, so a list built from this helper alone has no finish and
// gets no line to one.
AnalysisControl control(double x, double y, std::optional<int> label = std::nullopt) {
    AnalysisControl c;
    c.pixel = {x, y};
    c.label = label;
    return c;
}

AnalysisControl finishAt(double x, double y) {
    AnalysisControl c = control(x, y);
    c.isFinish = true;
    return c;
}

// Without a gps argument the point stays at its default, which the tests use as the implausible
// place (0, 0).
MapEntity end(double x, double y, bool fixedInGpsMode = false, GpsPoint gps = {}) {
    MapEntity e;
    e.pixel = Pixel{x, y};
    e.gpsFixedFromGpsMode = fixedInGpsMode;
    e.gps = gps;
    return e;
}

AnalysisCourse analysis(std::optional<Pixel> start, std::vector<AnalysisControl> controls) {
    AnalysisCourse course;
    course.start = start;
    course.controls = std::move(controls);
    return course;
}

// Diameter 10 and zoom 1 fix the numbers in the tests below: legs stop 5 pixels short of each
// centre, and outlines are 2 wide.
CourseOverprint analysisOf(const AnalysisCourse& course, AnalysisSelection selection = {}) {
    return analysisCourseOverprint(course, 10, 1, selection, false, false);
}

// The same two marks give different results. The analysis draws the 100 pixel line cut by a radius
// at both ends, from 5 to 95, while the canvas draws both marks and no line until a control is
// placed.
TEST(MapCourseOverprintTest, StartAndFinishAloneAreJoinedInTheAnalysisOnly) {
    const auto lone = analysisOf(analysis(Pixel{0, 0}, {finishAt(100, 0)}));
    ASSERT_EQ(lone.legs.size(), 1u);
    EXPECT_EQ(lone.legs[0].from, (Pixel{5, 0}));
    EXPECT_EQ(lone.legs[0].to, (Pixel{95, 0}));
    EXPECT_TRUE(lone.controls.empty());

    CourseState placed;
    placed.start = end(0, 0);
    placed.finish = end(100, 0);
    const auto canvas = canvasCourseOverprint(placed, 10, 1);
    EXPECT_TRUE(canvas.legs.empty());
    EXPECT_FALSE(canvas.lastLeg);
    EXPECT_TRUE(canvas.start && canvas.finish);
}

TEST(MapCourseOverprintTest, AnalysisLegsWalkStartControlsFinishAndNumberTheControls) {
    const auto course =
        analysis(Pixel{0, 0}, {control(100, 0), control(100, 100, 31), finishAt(0, 100)});
    const auto overprint = analysisOf(course);
    ASSERT_EQ(overprint.legs.size(), 3u);
    // The second leg goes down from (100, 0) to (100, 100), so one radius is cut from y. The third
    // goes left to (0, 100) and stops at x = 5.
    EXPECT_EQ(overprint.legs[1].from, (Pixel{100, 5}));
    EXPECT_EQ(overprint.legs[2].to, (Pixel{5, 100}));
    ASSERT_EQ(overprint.controls.size(), 2u);
    // An entry without a label shows its place in the list counted from 1; a label such as 31
    // takes over from that place.
    EXPECT_EQ(overprint.controls[0].number, "1");
    EXPECT_EQ(overprint.controls[1].number, "31");
    EXPECT_FALSE(overprint.finishBeforeControls);
    EXPECT_EQ(overprint.legStroke, (MapStroke{0xFFFF0000, 2.0}));
    EXPECT_EQ(overprint.controlFill, 0x26FF0000u);

    // Control 3 without a label: "3", one diameter from its centre at 3 × 2.399963 rad.
    const auto third =
        analysisOf(analysis(std::nullopt, {control(0, 0), control(50, 0), control(200, 200)}));
    ASSERT_EQ(third.controls.size(), 3u);
    EXPECT_EQ(third.controls[2].number, "3");
    // The angle is 7.199889 rad, or about 0.9167 after a full turn, which puts the number near
    // (206.08, 207.94), right of and below the centre because y grows downwards.
    EXPECT_NEAR(third.controls[2].numberCenter.x, 200 + 10 * std::cos(3 * 2.399963), 1e-9);
    EXPECT_NEAR(third.controls[2].numberCenter.y, 200 + 10 * std::sin(3 * 2.399963), 1e-9);
    // Without a start the legs begin at the first control; no finish, no last leg.
    EXPECT_EQ(third.legs.size(), 2u);
    EXPECT_FALSE(third.start);
    EXPECT_FALSE(third.finish);
}

TEST(MapCourseOverprintTest, TheStartTrianglePointsAtTheNextMarkOfEachView) {
    struct Case {
        const char* name;
        std::vector<AnalysisControl> controls;
        double expected;
    };
    // The finish comes first in the first list to prove that the flag counts and not the position:
    // it lies straight up, yet the triangle points down to the control, at π/2. The finish is the
    // target only when there are no other controls.
    const std::vector<Case> analysisCases = {
        {"first control, not the finish", {finishAt(0, -100), control(0, 100)}, kPi / 2},
        {"the finish without controls", {finishAt(-100, 0)}, kPi},
        {"nothing: straight up", {}, -kPi / 2},
    };
    for (const Case& c : analysisCases) {
        const auto overprint = analysisOf(analysis(Pixel{0, 0}, c.controls));
        ASSERT_TRUE(overprint.start) << c.name;
        EXPECT_NEAR(overprint.startDirectionRad, c.expected, 1e-12) << c.name;
    }

    CourseState placed;
    placed.start = end(0, 0);
    placed.controls.emplace_back(1, Pixel{0, 100});
    placed.finish = end(100, 0);
    // On the canvas the finish wins over a placed control: it lies along +x, hence 0, although
    // control 1 lies straight down. Once the finish is gone, control 1 gives π/2.
    EXPECT_NEAR(canvasCourseOverprint(placed, 10, 1).startDirectionRad, 0.0, 1e-12);
    placed.finish.reset();
    EXPECT_NEAR(canvasCourseOverprint(placed, 10, 1).startDirectionRad, kPi / 2, 1e-12);
    placed.controls[0].pixel.reset();  // the list's first control has no pixel: up
    placed.controls.emplace_back(2, Pixel{100, 0});
    // The second control does have a pixel, at angle 0, but the search does not go on to it. Only
    // the first entry counts, so the triangle falls back to straight up.
    EXPECT_NEAR(canvasCourseOverprint(placed, 10, 1).startDirectionRad, -kPi / 2, 1e-12);
    placed.controls.clear();
    EXPECT_NEAR(canvasCourseOverprint(placed, 10, 1).startDirectionRad, -kPi / 2, 1e-12);
}

TEST(MapCourseOverprintTest, TheSelectionRingsAControlOrBothFinishCircles) {
    const auto course = analysis(Pixel{0, 0}, {control(100, 0), control(200, 0), finishAt(300, 0)});
    const double z = 0.5;  // a ring of max(3 / 0.5, 1.2) = 6 image pixels

    // The first selection value is an index from 0 into the whole list, finish included. Index 1
    // is the second control, which turns green and goes from the plain width 2 / 0.5 = 4 to the
    // ring width 6.
    const auto timed = analysisCourseOverprint(course, 10, z, {1, false}, false, false);
    EXPECT_EQ(timed.controls[0].outline, (MapStroke{0xFFFF0000, 4.0}));
    EXPECT_EQ(timed.controls[1].outline, (MapStroke{0xFF00E676, 6.0}));
    EXPECT_EQ(timed.finish->outline, (MapStroke{0xFFFFD600, 4.0}));

    // Index 2 is the finish entry. It keeps its yellow and its fill and only its outline grows to
    // 6, while the controls stay at the plain width.
    const auto finishNeedsTime = analysisCourseOverprint(course, 10, z, {2, true}, false, false);
    EXPECT_EQ(finishNeedsTime.finish->outline, (MapStroke{0xFFFFD600, 6.0}));
    EXPECT_EQ(finishNeedsTime.finish->fill, 0x26FFD600u);
    EXPECT_EQ(finishNeedsTime.controls[1].outline, (MapStroke{0xFFFF0000, 4.0}));

    // An index past the end of the list of three selects nothing, so each control keeps the plain
    // red.
    const auto none = analysisCourseOverprint(course, 10, z, {7, true}, false, false);
    for (const auto& c : none.controls) {
        EXPECT_EQ(c.outline.color, 0xFFFF0000u);
    }
}

TEST(MapCourseOverprintTest, EndsAreRedWhenGpsBoundElseYellow) {
    const auto course = analysis(Pixel{0, 0}, {control(100, 0), finishAt(200, 0)});
    // The last two flags bind the start and the finish separately, so here one is red and the
    // other yellow. Fill and outline change together; the fill is the same colour at alpha 0x26.
    const auto bound = analysisCourseOverprint(course, 10, 1, {}, true, false);
    EXPECT_EQ(bound.start->outline.color, 0xFFFF0000u);
    EXPECT_EQ(bound.start->fill, 0x26FF0000u);
    EXPECT_EQ(bound.finish->outline.color, 0xFFFFD600u);
    EXPECT_EQ(bound.finish->fill, 0x26FFD600u);

    const GpsPoint plausible{60.1, 24.9};
    struct Case {
        const char* name;
        MapEntity entity;
        bool bound;
    };
    // A canvas end counts as bound only if it was fixed in GPS mode and its coordinates are
    // plausible. Each of the two false cases lacks just one of these.
    for (const Case& c :
         {Case{"fixed in GPS mode at a real place", end(0, 0, true, plausible), true},
          Case{"fixed in GPS mode at (0, 0)", end(0, 0, true), false},
          Case{"computed from the pixel", end(0, 0, false, plausible), false}}) {
        EXPECT_EQ(canvasEndGpsBound(c.entity), c.bound) << c.name;
        CourseState placed;
        placed.start = c.entity;
        placed.finish = c.entity;
        const auto overprint = canvasCourseOverprint(placed, 10, 1);
        const std::uint32_t expected = c.bound ? 0xFFFF0000 : 0xFFFFD600;
        EXPECT_EQ(overprint.start->outline.color, expected) << c.name;
        EXPECT_EQ(overprint.finish->outline.color, expected) << c.name;
    }
}

TEST(MapCourseOverprintTest, CanvasControlsWithoutAPixelAreSkippedWithoutBreakingTheChain) {
    CourseState placed;
    placed.start = end(0, 0);
    placed.controls.emplace_back(1, Pixel{100, 0});
    placed.controls.emplace_back(2, Pixel{0, 0});
    // The entity is made with a pixel and then loses it, which leaves an entry in the list that
    // cannot be drawn.
    placed.controls[1].pixel.reset();
    placed.controls.emplace_back(3, Pixel{100, 100});
    placed.finish = end(0, 100);

    const auto overprint = canvasCourseOverprint(placed, 10, 1);
    EXPECT_TRUE(overprint.finishBeforeControls);
    // With controls placed, the lines travel with the controls as legIn, so the shared list stays
    // empty.
    EXPECT_TRUE(overprint.legs.empty());
    ASSERT_EQ(overprint.controls.size(), 2u);
    ASSERT_TRUE(overprint.controls[0].legIn);
    EXPECT_EQ(overprint.controls[0].legIn->from, (Pixel{5, 0}));
    ASSERT_TRUE(overprint.controls[1].legIn);
    EXPECT_EQ(overprint.controls[1].legIn->from, (Pixel{100, 5}));  // from control 1, not 2
    ASSERT_TRUE(overprint.lastLeg);
    EXPECT_EQ(overprint.lastLeg->to, (Pixel{5, 100}));

    // With no start there is nothing to lead into control 1, so its legIn is absent although the
    // later controls still have theirs.
    placed.start.reset();  // the first drawn control then has no leg in
    EXPECT_FALSE(canvasCourseOverprint(placed, 10, 1).controls[0].legIn);
}

TEST(MapCourseOverprintTest, CanvasNumbersShowTheControlCodeOrTheSequence) {
    ControlEntity coded(2, Pixel{100, 100});
    coded.kpNumber = 31;
    ControlEntity plain(2, Pixel{100, 100});
    EXPECT_EQ(canvasControlNumber(coded), "31");
    EXPECT_EQ(canvasControlNumber(plain), "2");
    // Without an angle of its own the number is placed by its sequence, here 2, times the same
    // step as in the analysis. A set labelAngleRad replaces that product.
    EXPECT_DOUBLE_EQ(canvasControlNumberAngle(plain), 2 * 2.399963);
    plain.labelAngleRad = kPi;
    EXPECT_DOUBLE_EQ(canvasControlNumberAngle(plain), kPi);

    CourseState placed;
    placed.controls = {plain};
    const auto overprint = canvasCourseOverprint(placed, 10, 1);
    ASSERT_EQ(overprint.controls.size(), 1u);
    // At angle π the number lies one diameter to the left of the centre: 100 - 10 = 90, with y
    // unchanged.
    EXPECT_NEAR(overprint.controls[0].numberCenter.x, 90, 1e-9);
    EXPECT_NEAR(overprint.controls[0].numberCenter.y, 100, 1e-9);
    EXPECT_FALSE(overprint.lastLeg);  // no finish
    EXPECT_DOUBLE_EQ(controlNumberSize(10, 0.5), 20);
    EXPECT_DOUBLE_EQ(controlNumberSize(40, 4), 22);
}

}  // namespace
}  // namespace korvalt
