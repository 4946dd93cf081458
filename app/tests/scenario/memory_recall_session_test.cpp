/*
 * Covers the memory recall exercise, in which a course and its landmarks are drawn from memory and
 * compared with a reference. A session is built from the reference, takes the drawing through its
 * place calls, and hands out both sides as flat point lists. matchMemoryRecall pairs those lists
 * within a pixel radius, and the session turns the match into a payload. Drawing has to follow the
 * course order, and a fake clock drives the timing. The last test covers the stored radius
 * setting.
 */
#include "app/scenario/memory_recall_session.h"

#include <gtest/gtest.h>

#include "app/scenario/memory_recall_prefs.h"
#include "app/scenario/scenario_setting_keys.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

AnalysisControl recallControl(double x, double y, std::optional<int> label = std::nullopt) {
    AnalysisControl c;
    c.pixel = {x, y};
    c.label = label;
    return c;
}

// The finish sits in the same list as the ordinary controls and is told apart by this flag, which
// is why the course below puts it last in controls.
AnalysisControl finishAt(double x, double y) {
    AnalysisControl c = recallControl(x, y);
    c.isFinish = true;
    return c;
}

// Start at the origin, controls at (100, 0), (200, 0), (300, 0), finish at (400, 0).
AnalysisCourse threeControlCourse(std::optional<int> a = std::nullopt,
                                  std::optional<int> b = std::nullopt,
                                  std::optional<int> c = std::nullopt) {
    AnalysisCourse course;
    course.start = Pixel{0, 0};
    course.controls = {recallControl(100, 0, a), recallControl(200, 0, b), recallControl(300, 0, c),
                       finishAt(400, 0)};
    return course;
}

// Only the pixel is meaningful here, as position and time are left at their defaults. The sequence
// is separate from the id, so the two can disagree.
LandmarkAnchor plannedLandmark(int id, Pixel pixel, int sequence) {
    LandmarkAnchorOptions options;
    options.planKind = LandmarkPlanKind::ownPlanned;
    options.findStatus = LandmarkFindStatus::pending;
    options.sequence = sequence;
    return LandmarkAnchor(id, GpsPoint{}, pixel, Instant{}, LandmarkUsage::validation, options);
}

// Follows the order the session insists on: start, controls, finish. A failed ASSERT leaves only
// this helper, not the calling test.
void drawCourse(MemoryRecallSession& session, const std::vector<Pixel>& controls, Pixel finish) {
    ASSERT_TRUE(session.placeStart({0, 0}));
    for (const auto& p : controls) {
        ASSERT_TRUE(session.placeControl(p));
    }
    ASSERT_TRUE(session.placeFinish(finish));
}

TEST(MemoryRecallTest, ControlsAreMatchedByTheirPlaceInTheCourse) {
    FakeClock clock;
    struct Case {
        const char* name;
        AnalysisCourse reference;
        std::vector<Pixel> drawn;
        std::size_t incorrect;
        std::size_t extras;
    };
    // In the swapped case the second drawn control is at (300, 0) and is compared with the second
    // reference at (200, 0). It is 100 px off, as is the third, so two are incorrect, but nothing
    // is extra because each still has its partner.
    const std::vector<Case> cases{
        {"all on their spots", threeControlCourse(), {{100, 0}, {200, 0}, {300, 0}}, 0, 0},
        {"2 and 3 swapped", threeControlCourse(), {{100, 0}, {300, 0}, {200, 0}}, 2, 0},
        // Labels that became control codes after an import do not count against the user.
        {"codes 31, 45, 33", threeControlCourse(31, 45, 33), {{100, 0}, {200, 0}, {300, 0}}, 0, 0},
    };
    for (const auto& c : cases) {
        MemoryRecallSession session(clock, c.reference, {}, 5.0);
        drawCourse(session, c.drawn, {400, 0});
        const auto match = matchMemoryRecall(session.factPoints(), session.referencePoints(), 5.0);
        // Five points on each side: the start, three controls and the finish.
        EXPECT_EQ(match.references.size(), 5u) << c.name;
        EXPECT_EQ(match.facts.size(), 5u) << c.name;
        EXPECT_EQ(match.incorrect.size(), c.incorrect) << c.name;
        EXPECT_EQ(match.extras.size(), c.extras) << c.name;
    }
}

TEST(MemoryRecallTest, TheRadiusBoundaryCountsAsCorrect) {
    const std::vector<MemoryRecallPoint> refs{{"start", {0, 0}, {}, {}},
                                              {"finish", {50, 50}, {}, {}}};
    // The offset (3, 4) has a length of exactly 5, so rounding does not blur the boundary. The
    // first finish is 5.0001 px away and just misses.
    const std::vector<MemoryRecallPoint> facts{
        {"start", {3, 4}, {}, {}}, {"finish", {50, 55.0001}, {}, {}}, {"finish", {50, 50}, {}, {}}};
    const auto match = matchMemoryRecall(facts, refs, 5.0);
    // The start is exactly 5 px off: correct. The finish takes the first free drawn finish,
    // which is just outside; the second is left over.
    ASSERT_EQ(match.incorrect.size(), 1u);
    EXPECT_EQ(match.incorrect[0].kind, "finish");
    ASSERT_EQ(match.extras.size(), 1u);
    EXPECT_EQ(match.extras[0].pixel, (Pixel{50, 50}));
}

TEST(MemoryRecallTest, LandmarksPairWithTheNearestFreeDrawnLandmark) {
    const std::vector<MemoryRecallPoint> refs{{"landmark", {0, 0}, 1, {}},
                                              {"landmark", {10, 0}, 2, {}}};
    const std::vector<MemoryRecallPoint> oneDrawn{{"landmark", {9, 0}, 1, {}}};
    // The first reference takes the only drawn landmark although it lies nearer the second:
    // 9 px is outside the radius, so the first is incorrect, and the second finds none.
    auto match = matchMemoryRecall(oneDrawn, refs, 5.0);
    EXPECT_EQ(match.incorrect.size(), 2u);
    // A drawn landmark that was paired is used up even when it missed the radius, so it does not
    // come back as an extra.
    EXPECT_TRUE(match.extras.empty());

    // 1 px from the first reference, so that one is correct and the second has nothing left to
    // pair with. The drawn number 7 matches neither reference and does no harm.
    const std::vector<MemoryRecallPoint> near{{"landmark", {1, 0}, 7, {}}};
    match = matchMemoryRecall(near, refs, 5.0);
    ASSERT_EQ(match.incorrect.size(), 1u);
    // The incorrect list holds reference points, not drawn ones: 2 is the number of the second
    // reference.
    EXPECT_EQ(match.incorrect[0].n, 2);

    // Equal distances: the first drawn landmark in order is taken.
    const std::vector<MemoryRecallPoint> tie{{"landmark", {-3, 0}, 1, {}},
                                             {"landmark", {3, 0}, 2, {}}};
    // Only the first reference is passed, and both drawn landmarks are 3 px from it, so the one
    // not taken must turn up as an extra.
    match = matchMemoryRecall(tie, {refs[0]}, 5.0);
    ASSERT_EQ(match.extras.size(), 1u);
    EXPECT_EQ(match.extras[0].pixel, (Pixel{3, 0}));
}

TEST(MemoryRecallTest, PlacementFollowsTheCourseOrderAndTheReference) {
    FakeClock clock;
    // The reference landmarks have ids 4 and 9. The drawn ones below are numbered 1 and 2 on their
    // own, so they do not give away the reference ids.
    MemoryRecallSession session(clock, threeControlCourse(),
                                {plannedLandmark(4, {5, 5}, 2), plannedLandmark(9, {6, 6}, 1)}, 2);
    EXPECT_FALSE(session.canPlaceControl());
    EXPECT_FALSE(session.canPlaceFinish());
    // A placement out of turn is refused through the return value: no control can come before the
    // start.
    EXPECT_FALSE(session.placeControl({1, 1}));
    ASSERT_TRUE(session.placeStart({0, 0}));
    EXPECT_FALSE(session.canPlaceStart());
    EXPECT_FALSE(session.canPlaceFinish());
    // Draws as many controls as the reference has, after which a further control is refused and
    // the finish is allowed.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(session.placeControl({10.0 * i, 0}));
    }
    EXPECT_EQ(session.draftKpCount(), 3);
    // Drawn controls are labelled with their running number, so the third gets 3.
    EXPECT_EQ(session.drawnCourse().controls[2].label, 3);
    EXPECT_EQ(session.drawnCourse().controls[2].lpPercent, 0.0);
    EXPECT_FALSE(session.canPlaceControl());
    ASSERT_TRUE(session.placeFinish({40, 0}));
    EXPECT_FALSE(session.canPlaceFinish());

    // While the reference is being peeked at, landmarks cannot be drawn, though two are still
    // open.
    session.setPeeking(true);
    EXPECT_FALSE(session.canPlaceLandmark());
    session.setPeeking(false);
    EXPECT_EQ(session.placeLandmark({7, 7}), 1);
    EXPECT_EQ(session.placeLandmark({8, 8}), 2);
    EXPECT_EQ(session.placeLandmark({9, 9}), std::nullopt);  // both reference landmarks drawn
    const auto& drawn = session.drawnLandmarks();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].id, 1);
    EXPECT_EQ(drawn[1].id, 2);
    EXPECT_EQ(drawn[1].usage, LandmarkUsage::validation);
    EXPECT_EQ(drawn[1].planKind, LandmarkPlanKind::ownPlanned);
    EXPECT_EQ(drawn[1].findStatus, LandmarkFindStatus::pending);
    // A drawn landmark is known only by its pixel, so its position must not pass for a real one.
    EXPECT_FALSE(drawn[1].gps.isPlausible());

    // Without a start in the reference only landmarks can be drawn.
    AnalysisCourse noStart;
    MemoryRecallSession landmarksOnly(clock, noStart, {plannedLandmark(1, {1, 1}, 1)}, 2);
    EXPECT_FALSE(landmarksOnly.canPlaceStart());
    EXPECT_TRUE(landmarksOnly.canPlaceLandmark());
}

TEST(MemoryRecallTest, PeeksAreCountedAndTheDrawingTimeExcludesThem) {
    FakeClock clock;
    MemoryRecallSession session(clock, threeControlCourse(), {}, 2);
    session.startContinueTiming();
    clock.advance(seconds(3));
    session.setPeeking(true);
    session.setPeeking(true);  // already peeking: not a second peek
    clock.advance(seconds(10));
    EXPECT_EQ(session.peekCount(), 1);
    // The 10 s spent peeking are left out, and only the 3 s before it count.
    EXPECT_EQ(session.totalContinueTime(), seconds(3));
    session.setPeeking(false);
    // Ending the peek has already resumed the timing. A second stopwatch would count the next 2.5
    // s twice and give 8 s instead of 5.5 s.
    session.startContinueTiming();  // already running: no second stopwatch
    clock.advance(milliseconds(2500));
    EXPECT_EQ(session.totalContinueTime(), milliseconds(5500));
    session.setPeeking(false);  // no change
    EXPECT_EQ(session.totalContinueTime(), milliseconds(5500));

    // The wall clock jumping back an hour does not touch the measured time.
    clock.setNow(clock.nowUtc() - std::chrono::hours(1));
    EXPECT_EQ(session.totalContinueTime(), milliseconds(5500));

    // Changing the reference afterwards leaves the session's copy alone.
    AnalysisCourse course = threeControlCourse();
    MemoryRecallSession copy(clock, course, {}, 2);
    course.controls[0].pixel = {999, 999};
    EXPECT_EQ(copy.referenceCourse().controls[0].pixel, (Pixel{100, 0}));
}

TEST(MemoryRecallTest, PayloadKeysAndCounts) {
    FakeClock clock;
    MemoryRecallSession session(clock, threeControlCourse(31, std::nullopt, 33), {}, 4);
    session.startContinueTiming();
    ASSERT_TRUE(session.placeStart({0, 0}));
    ASSERT_TRUE(session.placeControl({100, 0}));
    // 1234.567 ms, so the payload value of 1234 shows that the time is cut down to whole
    // milliseconds, not rounded to 1235.
    clock.advance(std::chrono::microseconds(1234567));
    const auto match = matchMemoryRecall(session.factPoints(), session.referencePoints(), 4);
    const Json payload = session.sessionPayload(match);
    std::vector<std::string> keys;
    for (const auto& item : payload.items()) {
        keys.push_back(item.key());
    }
    // Vectors are compared in order, so moving a key within the payload fails here just as
    // renaming one does.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"peekCount", "continueTimeMs", "radiusPx", "referenceCount",
                                        "factCount", "incorrectCount", "extraDiscardedCount",
                                        "referencePixels", "factPixels", "incorrectPixels"}));
    EXPECT_EQ(payload["continueTimeMs"], 1234);
    EXPECT_EQ(payload["referenceCount"], 5);
    EXPECT_EQ(payload["factCount"], 2);
    // Only the start and the first control were drawn, both on their spots. The other two controls
    // and the finish have no partner and count as incorrect: 5 - 2 = 3.
    EXPECT_EQ(payload["incorrectCount"], 3);
    EXPECT_EQ(payload["extraDiscardedCount"], 0);
    // Shown numbers stay the labels, else the running number.
    EXPECT_EQ(payload["referencePixels"][1].dump(),
              R"({"kind":"control","x":100.0,"y":0.0,"n":31})");
    EXPECT_EQ(payload["referencePixels"][2]["n"], 2);
    // A start has no number, and its key is left out rather than written as null.
    EXPECT_EQ(payload["referencePixels"][0].dump(), R"({"kind":"start","x":0.0,"y":0.0})");
}

TEST(MemoryRecallTest, TheRadiusSettingIsClampedBothWays) {
    MemoryPreferencesStore store;
    // An empty store gives the default of 2 px.
    EXPECT_EQ(loadMemoryRecallRadiusPx(store), 2.0);
    struct Case {
        double saved;
        double read;
    };
    for (const auto& c : {Case{0.5, 1.0}, Case{80, 50.0}, Case{7.5, 7.5}}) {
        ASSERT_TRUE(saveMemoryRecallRadiusPx(store, c.saved));
        // Read straight from the store, which shows that the value is clamped before it is
        // written: 0.5 is saved as 1 and 80 as 50.
        EXPECT_EQ(store.getDouble(kMemoryRecallRadiusPxKey), c.read);
        EXPECT_EQ(loadMemoryRecallRadiusPx(store), c.read);
    }
    // Values written outside this code are clamped on reading too.
    store.setDouble(kMemoryRecallRadiusPxKey, 0.0);
    EXPECT_EQ(loadMemoryRecallRadiusPx(store), 1.0);
    // A whole number stored as an integer is accepted as a radius.
    store.setInt(kMemoryRecallRadiusPxKey, 12);
    EXPECT_EQ(loadMemoryRecallRadiusPx(store), 12.0);
    // A value of the wrong type falls back to the default of 2, not to the lower bound of 1.
    store.setString(kMemoryRecallRadiusPxKey, "wide");
    EXPECT_EQ(loadMemoryRecallRadiusPx(store), 2.0);
    // Comparisons with NaN are false, so a plain clamp would let it through. It has to be caught
    // separately and gives the default.
    store.setDouble(kMemoryRecallRadiusPxKey, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(loadMemoryRecallRadiusPx(store), 2.0);
}

}  // namespace
}  // namespace korvalt
