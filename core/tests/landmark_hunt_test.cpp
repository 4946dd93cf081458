/*
 * Pins how a GPS stamp is judged against the landmarks of a hunt and how the resulting attempts
 * turn into summary rows and chart series. Each judging test builds a landmark list, aims at one
 * entry by its list index, and passes the number of placed anchors, the hunt order, a stamp and an
 * optional map transform. The evaluation keeps the aimed landmark apart from the judged one,
 * because the two can differ. The summary and chart tests skip the evaluation and feed hand-made
 * attempts, whose times count from one shared zero instant.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/geo/haversine.h"
#include "core/geo/landmark_hunt.h"
#include "core/geo/show_chart_data.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Attempt and found times are built as offsets from this instant, so the expected seconds in the
// summary and the charts can be read straight off the inputs.
const Instant kHuntZero = instantFromEpochMicros(1'714'557'600'000'000);  // 2024-05-01T10:00:00Z
const GpsPoint kHuntBase{60.0, 25.0};

// A north-up map at 0.5 px/m with the base position at pixel (1000, 1000).
SimilarityTransform huntMapTransform() {
    // Two point pairs fix the transform: the base at (1000, 1000), and a point 1000 m east of it
    // at (1500, 1000). That is 500 px for 1000 m, so one pixel is 2 m.
    return *SimilarityTransform::tryCreate(kHuntBase, {1000, 1000}, fromEnu({1000, 0}, kHuntBase),
                                           {1500, 1000});
}

// The GPS position is a dummy {0, 0}. Where a distance is expected, it is measured to the pixel
// mapped through the transform, so the pixel is what places a target.
LandmarkAnchor target(int id, int sequence, Pixel pixel) {
    return LandmarkAnchor(id, {0, 0}, pixel, kHuntZero, LandmarkUsage::validation,
                          {.sequence = sequence});
}

// Leaving the accuracy out matters: the evaluation then works with a tolerance of 25 m, while a
// given accuracy becomes the tolerance itself.
GpsAnchorStampSample stampAt(GpsPoint gps, std::optional<double> accuracyM = std::nullopt) {
    return {gps, GpsTrustLevel::ok, accuracyM, true, 0};
}

TEST(LandmarkHuntTest, SequentialOrderJudgesTheNextPendingTarget) {
    // List order and sequence are opposed on purpose: index 0 holds id 1 with sequence 2, index 1
    // holds id 2 with sequence 1. The next target in sequence is therefore id 2.
    const std::vector landmarks{target(1, 2, {100, 100}), target(2, 1, {200, 200})};
    const auto stamp = stampAt(kHuntBase);
    const auto aimedAtL1 =
        evaluateLandmarkFind(1, landmarks, LandmarkHuntOrder::sequential, stamp, 0, std::nullopt);
    EXPECT_EQ(aimedAtL1.tipLandmarkId, 1);
    EXPECT_EQ(aimedAtL1.evaluatedLandmarkId, 2);
    EXPECT_EQ(aimedAtL1.evaluatedIndex, 1);
    // The violation outranks the lenient rule for a single placed anchor: the stamp is neither a
    // hit nor accepted without a check, although the same stamp aimed at id 2 counts below.
    EXPECT_TRUE(aimedAtL1.orderViolation);
    EXPECT_FALSE(aimedAtL1.countedAsHit);
    EXPECT_FALSE(aimedAtL1.acceptedWithoutCheck);

    const auto aimedAtL2 =
        evaluateLandmarkFind(1, landmarks, LandmarkHuntOrder::sequential, stamp, 1, std::nullopt);
    EXPECT_EQ(aimedAtL2.evaluatedLandmarkId, 2);
    EXPECT_FALSE(aimedAtL2.orderViolation);
    // One placed anchor: too few to check, so it counts as it is.
    EXPECT_TRUE(aimedAtL2.countedAsHit);
    EXPECT_TRUE(aimedAtL2.acceptedWithoutCheck);
    // With nothing to measure against there is no residual, yet the tolerance is still filled in
    // and the excess is 0.
    EXPECT_FALSE(aimedAtL2.residualM.has_value());
    EXPECT_EQ(aimedAtL2.toleranceM, 25.0);
    EXPECT_EQ(aimedAtL2.excessM, 0.0);
    const auto attempt = evaluationToAttempt(kHuntZero + seconds{5}, aimedAtL2, stamp);
    // The stamp carried no accuracy, so the attempt records the tolerance that was applied, 25 m.
    EXPECT_EQ(attempt.accuracyM, 25.0);
    EXPECT_EQ(attempt.landmarkId, 2);
    EXPECT_EQ(attempt.atUtc, kHuntZero + seconds{5});
    EXPECT_TRUE(attempt.countedAsHit);

    // Order any, aimed at a pending target: judged on it, never an order violation.
    const auto any =
        evaluateLandmarkFind(1, landmarks, LandmarkHuntOrder::any, stamp, 0, std::nullopt);
    EXPECT_EQ(any.evaluatedLandmarkId, 1);
    EXPECT_FALSE(any.orderViolation);
}

TEST(LandmarkHuntTest, DistanceCheckAgainstTheTolerance) {
    const SimilarityTransform t = huntMapTransform();
    const std::vector landmarks{target(4, 1, {1200, 900})};
    // The expected spot comes from the same transform the evaluation gets. Pixel (1200, 900) is
    // 200 px right of and 100 px above the base, so 400 m east and 200 m north.
    const GpsPoint place = t.pixelToGps(landmarks[0].pixel);
    struct Case {
        double offM;
        std::optional<double> accuracyM;
        bool counted;
        double tolerance;
        double excess;
    };
    // The excess is the offset minus the tolerance, never below zero: 30 - 12 = 18, 30 - 25 = 5,
    // and 3 m against 4 m gives 0. The 25 m row sits on the limit and still counts.
    const Case cases[] = {
        {30, 12.0, false, 12, 18},
        {30, std::nullopt, false, 25, 5},
        {25, std::nullopt, true, 25, 0},
        {3, 4.0, true, 4, 0},
    };
    for (const auto& c : cases) {
        // East along the parallel: the great circle is never longer than the offset.
        const auto e =
            evaluateLandmarkFind(3, landmarks, LandmarkHuntOrder::sequential,
                                 stampAt(fromEnu({c.offM, 0}, place), c.accuracyM), 0, t);
        ASSERT_TRUE(e.residualM.has_value());
        EXPECT_NEAR(*e.residualM, c.offM, 1e-6) << c.offM;
        EXPECT_EQ(e.countedAsHit, c.counted) << c.offM;
        EXPECT_EQ(e.toleranceM, c.tolerance) << c.offM;
        EXPECT_NEAR(e.excessM, c.excess, 1e-6) << c.offM;
        EXPECT_FALSE(e.acceptedWithoutCheck);
    }
    const auto noTransform = evaluateLandmarkFind(2, landmarks, LandmarkHuntOrder::sequential,
                                                  stampAt(place), 0, std::nullopt);
    // With two placed anchors the missing transform is reported and the find refused. With one
    // anchor, as in the sequential test, the same lack of a transform lets the find count.
    EXPECT_TRUE(noTransform.noTransform);
    EXPECT_FALSE(noTransform.countedAsHit);
    EXPECT_EQ(noTransform.toleranceM, 25.0);
}

TEST(LandmarkHuntTest, OrderAnyPicksTheNearestPendingTarget) {
    const SimilarityTransform t = huntMapTransform();
    // The tip is a stamped landmark that is still pending: not a hunt target itself.
    const LandmarkAnchor tip(9, {0, 0}, {0, 0}, kHuntZero, LandmarkUsage::validation,
                             {.planKind = LandmarkPlanKind::gpsStamped});
    const std::vector landmarks{tip, target(1, 2, {5, 5}), target(2, 1, {1400, 1400})};
    // Two pixels from target 2 is about 4 m, while target 1 at (5, 5) is almost 4 km away, so the
    // choice leaves no room for rounding.
    const GpsPoint nearSecond = t.pixelToGps({1400, 1402});

    const auto withTransform =
        evaluateLandmarkFind(1, landmarks, LandmarkHuntOrder::any, stampAt(nearSecond), 0, t);
    EXPECT_EQ(withTransform.evaluatedLandmarkId, 2);
    const GpsPoint nearFirst = t.pixelToGps({6, 5});
    EXPECT_EQ(evaluateLandmarkFind(1, landmarks, LandmarkHuntOrder::any, stampAt(nearFirst), 0, t)
                  .evaluatedLandmarkId,
              1);

    // Without a transform the next target in sequence order, not the one nearest the image's
    // top-left corner.
    const auto blind = evaluateLandmarkFind(1, landmarks, LandmarkHuntOrder::any,
                                            stampAt(nearFirst), 0, std::nullopt);
    // The stamp lies 2 m from target 1, yet target 2 is judged because its sequence is 1. The tip
    // id stays that of the aimed landmark, and the evaluated index is the position in the full
    // list, stamped tip included.
    EXPECT_EQ(blind.tipLandmarkId, 9);
    EXPECT_EQ(blind.evaluatedLandmarkId, 2);
    EXPECT_EQ(blind.evaluatedIndex, 2);
    EXPECT_TRUE(blind.countedAsHit);
}

TEST(LandmarkHuntTest, FoundTipsAndEmptyHunts) {
    auto found = target(1, 1, {10, 10}).copyWith({.findStatus = LandmarkFindStatus::found});
    const std::vector landmarks{found, target(2, 2, {20, 20})};
    const auto again = evaluateLandmarkFind(3, landmarks, LandmarkHuntOrder::sequential,
                                            stampAt(kHuntBase), 0, huntMapTransform());
    // A tip that was already found ends the evaluation early: target 2 is still pending but is not
    // judged in its place, and no tolerance is set.
    EXPECT_TRUE(again.alreadyFound);
    EXPECT_EQ(again.evaluatedLandmarkId, 1);
    EXPECT_FALSE(again.countedAsHit);
    EXPECT_FALSE(again.toleranceM.has_value());

    // A stamped landmark aimed at with no pending target: nothing is judged.
    const LandmarkAnchor stampedPending(5, {0, 0}, {1, 1}, kHuntZero, LandmarkUsage::validation,
                                        {.planKind = LandmarkPlanKind::gpsStamped});
    const std::vector onlyStamped{stampedPending};
    const auto nothing = evaluateLandmarkFind(1, onlyStamped, LandmarkHuntOrder::any,
                                              stampAt(kHuntBase), 0, std::nullopt);
    EXPECT_FALSE(nothing.countedAsHit);
    EXPECT_FALSE(nothing.alreadyFound);
    // With no target to judge, the evaluated id falls back to the tip.
    EXPECT_EQ(nothing.evaluatedLandmarkId, 5);

    // A hunt without a single target does not count as completed, so an empty set must not be
    // treated as "all found".
    EXPECT_FALSE(allHuntLandmarksFound(onlyStamped));
    EXPECT_FALSE(allHuntLandmarksFound(landmarks));
    const std::vector allFound{found};
    EXPECT_TRUE(allHuntLandmarksFound(allFound));
    // Disabled targets are no targets.
    auto disabled = target(3, 1, {0, 0});
    disabled.enabled = false;
    const std::vector withDisabled{found, disabled};
    // The disabled target is still pending by status, but one found target out of one enabled
    // target completes the hunt.
    EXPECT_TRUE(allHuntLandmarksFound(withDisabled));
    EXPECT_EQ(pendingHuntLandmarks(withDisabled).size(), 0u);
}

TEST(LandmarkHuntTest, RefusesBadTips) {
    auto disabled = target(1, 1, {10, 10});
    disabled.enabled = false;
    const std::vector landmarks{disabled, target(2, 2, {20, 20}), target(3, 3, {30, 30})};
    try {
        // The throw comes although targets 2 and 3 are pending: a disabled tip is an error of the
        // caller and is not redirected to another target.
        evaluateLandmarkFind(1, landmarks, LandmarkHuntOrder::any, stampAt(kHuntBase), 0,
                             std::nullopt);
        FAIL() << "a disabled tip was judged";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Tip landmark is disabled");
    }
    // The list has three entries, so 3 is the first index past the end, 5 lies further out and -1
    // lies before the start.
    for (int index : {5, 3, -1}) {
        try {
            evaluateLandmarkFind(1, landmarks, LandmarkHuntOrder::any, stampAt(kHuntBase), index,
                                 std::nullopt);
            FAIL() << index;
        } catch (const std::out_of_range& e) {
            EXPECT_NE(std::string(e.what()).find("tipLandmarkIndex"), std::string::npos);
        }
    }
}

// The aimed and the judged id are set to the same landmark. Seconds are cut to whole milliseconds,
// so 20.5 becomes 20500 ms and reads back exactly.
LandmarkFindAttempt attemptOn(int id, double atSec, bool hit, double excess,
                              std::optional<double> residual = std::nullopt,
                              bool violation = false) {
    LandmarkFindAttempt a;
    a.landmarkId = id;
    a.evaluatedLandmarkId = id;
    a.atUtc = kHuntZero + milliseconds{static_cast<long long>(atSec * 1000)};
    a.accuracyM = 25.0;
    a.residualM = residual;
    a.excessM = excess;
    a.countedAsHit = hit;
    a.orderViolation = violation;
    return a;
}

TEST(LandmarkHuntSummaryTest, OneRowPerTargetBySequence) {
    const auto found = target(7, 1, {0, 0})
                           .copyWith({.gps = kHuntBase,
                                      .findStatus = LandmarkFindStatus::found,
                                      .foundAtUtc = kHuntZero + seconds{42}});
    // A landmark used in the transform is no hunt target and must not get a row, hence two rows
    // for three landmarks.
    const LandmarkAnchor stamped(8, kHuntBase, {0, 0}, kHuntZero, LandmarkUsage::inTransform);
    const std::vector landmarks{target(6, 2, {0, 0}), stamped, found};
    const std::vector attempts{attemptOn(7, 10, false, 4, 29.0), attemptOn(7, 20, false, 9, 34.0),
                               attemptOn(7, 30, true, 0, 6.0),
                               attemptOn(6, 40, false, 0, {}, true)};

    const auto rows = buildLandmarkHuntSummary(attempts, landmarks, kHuntZero);
    ASSERT_EQ(rows.size(), 2u);
    // Id 7 stands last in the list but has sequence 1, so it comes first.
    EXPECT_EQ(rows[0].landmarkId, 7);
    EXPECT_TRUE(rows[0].found);
    EXPECT_EQ(rows[0].attemptCount, 3);
    EXPECT_EQ(rows[0].missCount, 2);
    // Of the two miss excesses, 4 and 9, the row carries 9. It is both the larger and the later
    // one, so the data does not tell which rule applies.
    EXPECT_EQ(rows[0].bestMissExcessM, 9.0);
    EXPECT_EQ(rows[0].hitResidualM, 6.0);
    // The time comes from the landmark's own found instant, 42 s, and not from the hit attempt at
    // 30 s.
    EXPECT_EQ(rows[0].foundAtSec, 42.0);
    // Values that do not exist are left out of the JSON instead of being written as null. The
    // order violation counts as an attempt and as a miss, but its zero excess gives no miss
    // excess.
    EXPECT_EQ(dumpJsonLine(rows[1].toJson()),
              R"({"landmarkId":6,"sequence":2,"found":false,"attemptCount":1,"missCount":1,)"
              R"("orderViolationCount":1})");

    const auto noZero = buildLandmarkHuntSummary(attempts, landmarks, std::nullopt);
    EXPECT_FALSE(noZero[0].toJson().contains("foundAtSec"));
}

TEST(LandmarkHuntSummaryTest, ChartSeries) {
    const std::vector attempts{attemptOn(1, 10.0, false, 3, 28.0), attemptOn(1, 20.5, true, 0, 6.0),
                               attemptOn(2, 31.0, true, 0)};
    const auto steps = buildLandmarkFindStepSeries(attempts, kHuntZero);
    ASSERT_EQ(steps.size(), 3u);
    // The step value is the running number of hits: the miss at 10 s leaves it at 0, and the hits
    // raise it to 1 and then 2.
    const double expected[][2] = {{10.0, 0}, {20.5, 1}, {31.0, 2}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].t, expected[i][0]);
        EXPECT_EQ(steps[i].y, expected[i][1]);
    }
    const auto scatter = buildLandmarkFindMeterScatterSeries(attempts, kHuntZero);
    ASSERT_EQ(scatter.size(), 3u);
    EXPECT_EQ(scatter[0].key, "lmAccuracyM");
    EXPECT_EQ(scatter[0].points.size(), 3u);
    EXPECT_EQ(scatter[1].key, "lmResidualM");
    // The third attempt has no residual, so it adds no point here, although its accuracy is
    // plotted.
    EXPECT_EQ(scatter[1].points.size(), 2u);
    EXPECT_EQ(scatter[2].key, "lmExcessM");
    // Zero excesses are dropped, which leaves only the miss with 3 m.
    ASSERT_EQ(scatter[2].points.size(), 1u);
    EXPECT_EQ(scatter[2].points[0].t, 10.0);
    EXPECT_EQ(scatter[2].points[0].y, 3.0);
    EXPECT_TRUE(buildLandmarkFindStepSeries({}, kHuntZero).empty());
    // No attempts give no series at all, not three series without points.
    EXPECT_TRUE(buildLandmarkFindMeterScatterSeries({}, kHuntZero).empty());
}

}  // namespace
}  // namespace korvalt
