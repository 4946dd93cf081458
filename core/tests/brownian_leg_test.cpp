/*
 * Checks random walks on a pixel grid that lead from one cell to a target, and their use as one
 * leg of a timed track. The lower tests take the pieces separately: the straight path, the walk
 * with its pixel budget, and the spreading of a duration over the cells. The upper ones build a
 * small course with leg times and have one leg of a track replaced by a walk. As the walks are
 * random, the checks are mostly on properties that hold for any seed, and exact cells are expected
 * only where chance plays no part.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/geo/brownian_path.h"
#include "core/geo/octile.h"
#include "core/models/mode_tracks.h"

namespace korvalt {
namespace {

// True if b can be reached from a in one step, that is, if their difference is one of the
// permitted moves.
bool isMove(const GridPixel& a, const GridPixel& b) {
    const GridPixel d{b.x - a.x, b.y - a.y};
    return std::find(kBrownianMoves.begin(), kBrownianMoves.end(), d) != kBrownianMoves.end();
}

// For an offset of (5, -2) the shorter side gives two diagonal steps and the remaining three are
// straight: five steps, six cells with both ends counted. Equal ends give a single cell.
TEST(OctileStraightPathTest, DiagonalStepsFirstThenStraight) {
    const std::vector<GridPixel> path = octileStraightPath({0, 0}, {5, -2});
    const std::vector<GridPixel> expected{{0, 0}, {1, -1}, {2, -2}, {3, -2}, {4, -2}, {5, -2}};
    EXPECT_EQ(path, expected);
    EXPECT_EQ(octileStraightPath({3, 4}, {3, 4}), (std::vector<GridPixel>{{3, 4}}));
    // Beyond a million steps no real leg exists: just the ends.
    EXPECT_EQ(octileStraightPath({0, 0}, {2'000'000, 5}),
              (std::vector<GridPixel>{{0, 0}, {2'000'000, 5}}));
    // The distance here is 4294967294, too large for an int, and the call must still recognise it
    // as too long and return just the two ends.
    const int big = std::numeric_limits<int>::max();
    EXPECT_EQ(octileStraightPath({-big, 0}, {big, 0}).size(), 2u);
}

// Over many seeds and budgets: the walk's shape and timing hold whatever the random choices.
TEST(BrownianLegTest, WalkPropertiesOverSeedsAndBudgets) {
    const GridPixel from{0, 0};
    const GridPixel target{30, -12};
    for (unsigned seed = 0; seed < 301; ++seed) {
        // The seed doubles as the budget, so seed 0 is also the case without any budget, checked
        // at the end of the loop.
        const double budget = static_cast<double>(seed);  // 0 to 300 px
        // A new engine for each seed lets a failing one be repeated on its own, without the walks
        // before it.
        std::mt19937 random(seed);
        const std::vector<GridPixel> cells = generateBrownianLeg(from, random, target, budget);
        SCOPED_TRACE(::testing::Message() << "seed " << seed);

        ASSERT_GE(cells.size(), 2u);
        EXPECT_EQ(cells.front(), from);
        EXPECT_EQ(cells.back(), target);
        // The target may appear only as the last cell; a walk that crossed it and carried on would
        // count it twice.
        EXPECT_EQ(std::count(cells.begin(), cells.end(), target), 1);

        int reversals = 0;
        for (std::size_t k = 1; k < cells.size(); ++k) {
            ASSERT_TRUE(isMove(cells[k - 1], cells[k])) << "step " << k;
            // A turn needs two steps to compare, so the first step has nothing to be checked
            // against.
            if (k >= 2) {
                const GridPixel before{cells[k - 1].x - cells[k - 2].x,
                                       cells[k - 1].y - cells[k - 2].y};
                const GridPixel now{cells[k].x - cells[k - 1].x, cells[k].y - cells[k - 1].y};
                if (now.x == -before.x && now.y == -before.y) {
                    // Only the straight finish may turn back, and then it runs on straight.
                    ++reversals;
                    // Starts at cell k - 1, where the turn happens. From there the rest must equal
                    // the straight path cell for cell, which never turns back itself, hence at
                    // most one reversal in a walk.
                    const std::vector<GridPixel> tail(cells.begin() + (k - 1), cells.end());
                    EXPECT_EQ(tail, octileStraightPath(cells[k - 1], target)) << "step " << k;
                }
            }
        }
        EXPECT_LE(reversals, 1);

        // The duration is in minutes and the start in seconds: 2.5 minutes from 100 s must end at
        // exactly 250 s, with no rounding left on the last cell.
        const std::vector<PixelTrackPoint> timed = timeAlongGridPath(cells, 2.5, 100.0);
        ASSERT_EQ(timed.size(), cells.size());
        EXPECT_EQ(timed.front().tSec, 100.0);
        EXPECT_EQ(timed.back().tSec, 100.0 + 2.5 * 60.0);
        for (std::size_t k = 1; k < timed.size(); ++k) {
            // Strictly later, so no two cells may share a time.
            EXPECT_GT(timed[k].tSec, timed[k - 1].tSec);
        }

        if (seed == 0) {
            EXPECT_EQ(cells, octileStraightPath(from, target));
        }
    }
}

// A walk that is already at its target is that one cell, and a negative budget acts like none: it
// gives the straight path.
TEST(BrownianLegTest, DegenerateWalks) {
    std::mt19937 random(7);
    EXPECT_EQ(generateBrownianLeg({4, 4}, random, {4, 4}, 50.0), (std::vector<GridPixel>{{4, 4}}));
    EXPECT_EQ(generateBrownianLeg({0, 0}, random, {6, 2}, -1.0),
              octileStraightPath({0, 0}, {6, 2}));
    // An unbounded budget walks until the step cap, then runs straight in.
    const auto endless =
        generateBrownianLeg({0, 0}, random, {6, 2}, std::numeric_limits<double>::infinity());
    // The cap has to be what ends this walk, since an infinite budget is never used up.
    EXPECT_GT(endless.size(), static_cast<std::size_t>(kMaxBrownianSteps));
    EXPECT_EQ(endless.back(), (GridPixel{6, 2}));
    // Comparisons with NaN are false, so a budget check could go either way; all that is required
    // is that the walk ends on the target.
    EXPECT_EQ(generateBrownianLeg({0, 0}, random, {6, 2}, std::nan("")).back(), (GridPixel{6, 2}));

    EXPECT_TRUE(timeAlongGridPath({}, 1.0, 5.0).empty());
    const std::vector<GridPixel> one{{3, 4}};
    const auto single = timeAlongGridPath(one, 1.0, 5.0);
    ASSERT_EQ(single.size(), 1u);
    // A single cell gets the start time, not the end time.
    EXPECT_EQ(single[0].tSec, 5.0);
}

// Start (0, 0), C1 (100, 0), C2 (100, 100), finish (0, 100); legs of 1, 2 and 3 minutes.
struct BrownianFixture {
    AnalysisCourse course;
    AnalysisMetrics metrics;

    // The last control becomes the finish, so the list must not be empty. The metrics keep three
    // legs however many controls are passed, which lets a test make the course longer or shorter
    // than its metrics.
    explicit BrownianFixture(std::vector<Pixel> controls = {{100, 0}, {100, 100}, {0, 100}}) {
        course.start = Pixel{0, 0};
        for (const Pixel& p : controls) {
            AnalysisControl c;
            c.pixel = p;
            course.controls.push_back(c);
        }
        course.controls.back().isFinish = true;
        metrics.legs = {{1, 20}, {2, 40}, {3, 0}};
    }
};

// Leg 1 runs from C1 to C2 and, after the one minute of leg 0, lasts from 60 to 180 s. The drawn
// points at 0, 30, 250 and 360 s lie outside that window and must survive.
TEST(BrownianLegTrackTest, ReplacesOnlyTheLegsTimeWindow) {
    const BrownianFixture f;
    const PixelTrack drawn{PixelTrackSource::manualB,
                           {{0, 0, 0},
                            {50, 20, 30},
                            {100, 0, 60},
                            {120, 50, 100},
                            {100, 100, 180},
                            {50, 110, 250},
                            {0, 100, 360}}};
    std::mt19937 random(42);
    const PixelTrack result = generateBrownianLegTrack(drawn, 1, f.course, f.metrics,
                                                       PixelTrackSource::brownianA, random);
    // The result carries the source asked for, not that of the drawn track.
    EXPECT_EQ(result.source, PixelTrackSource::brownianA);

    // Before the leg: the first two points; after it: the last two.
    ASSERT_GT(result.points.size(), 6u);
    EXPECT_EQ(result.points[0].tSec, 0.0);
    EXPECT_EQ(result.points[1].tSec, 30.0);
    // Counted from the back, because the number of points in the walk depends on the random
    // choices.
    EXPECT_EQ(result.points[result.points.size() - 2].tSec, 250.0);
    EXPECT_EQ(result.points.back().tSec, 360.0);
    const PixelTrackPoint& legFirst = result.points[2];
    const PixelTrackPoint& legLast = result.points[result.points.size() - 3];
    EXPECT_EQ(legFirst.x, 100.0);
    EXPECT_EQ(legFirst.y, 0.0);
    EXPECT_EQ(legFirst.tSec, 60.0);
    EXPECT_EQ(legLast.x, 100.0);
    EXPECT_EQ(legLast.y, 100.0);
    EXPECT_EQ(legLast.tSec, 180.0);

    // Without a track the leg lands on the start-only track.
    std::mt19937 again(42);
    // Leg 0 lasts one minute and ends at C1, so the new track must end there at 60 s.
    const PixelTrack fresh = generateBrownianLegTrack(std::nullopt, 0, f.course, f.metrics,
                                                      PixelTrackSource::brownianA, again);
    EXPECT_EQ(fresh.points.front().tSec, 0.0);
    EXPECT_EQ(fresh.points.back().x, 100.0);
    EXPECT_EQ(fresh.points.back().tSec, 60.0);

    // The unseeded form makes a valid leg too.
    const PixelTrack unseeded =
        generateBrownianLegTrack(std::nullopt, 0, f.course, f.metrics, PixelTrackSource::brownianA);
    EXPECT_EQ(unseeded.points.back().tSec, 60.0);
}

// C2 at (100.4, -0.3) rounds to (100, 0), the cell of C1. The leg shrinks to one point, which
// takes the leg's start time of 60 s and not its end at 180 s.
TEST(BrownianLegTrackTest, LegWhoseEndsRoundToOneCell) {
    BrownianFixture f({{100, 0}, {100.4, -0.3}, {0, 100}});
    std::mt19937 random(1);
    const PixelTrack result = generateBrownianLegTrack(std::nullopt, 1, f.course, f.metrics,
                                                       PixelTrackSource::brownianA, random);
    ASSERT_EQ(result.points.size(), 2u);  // the start, then the single cell
    EXPECT_EQ(result.points[1].x, 100.0);
    EXPECT_EQ(result.points[1].y, 0.0);
    EXPECT_EQ(result.points[1].tSec, 60.0);
}

TEST(BrownianLegTrackTest, HostileInputReturnsPromptlyWithoutACrash) {
    const PixelTrack drawn{PixelTrackSource::manualB, {{0, 0, 0}, {100, 0, 60}}};
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<Pixel> controls;
        int leg;
        // Set when the drawn track must come back as it was, including its source; otherwise the
        // leg is expected to be replaced.
        bool unchanged;
    };
    // Two million pixels is past the step limit of the straight path but still a usable cell, so
    // the leg is made; 1e12 does not fit an int. Of the two legs out of range, index 3 has a
    // control but no metrics, and index 2 has metrics but no control.
    const Case cases[] = {
        {"target 2,000,000 px away", {{2'000'000, 0}, {100, 100}, {0, 100}}, 0, false},
        {"target at 1e12 px", {{1e12, 0}, {100, 100}, {0, 100}}, 0, true},
        {"NaN pixel", {{nan, 0}, {100, 100}, {0, 100}}, 0, true},
        {"leg beyond the metrics", {{100, 0}, {100, 100}, {0, 100}, {0, 50}}, 3, true},
        {"leg beyond the course", {{100, 0}, {100, 100}}, 2, true},
        {"negative leg", {{100, 0}, {100, 100}, {0, 100}}, -1, true},
    };
    for (const auto& c : cases) {
        BrownianFixture f(c.controls);
        std::mt19937 random(3);
        const PixelTrack result = generateBrownianLegTrack(drawn, c.leg, f.course, f.metrics,
                                                           PixelTrackSource::brownianA, random);
        if (c.unchanged) {
            // Must stop on a wrong size, as the next check reads the second point.
            ASSERT_EQ(result.points.size(), drawn.points.size()) << c.name;
            EXPECT_EQ(result.points[1].x, 100.0) << c.name;
            EXPECT_EQ(result.source, PixelTrackSource::manualB) << c.name;
        } else {
            // Leg 0 covers 0 to 60 s and the drawn track has nothing later, so the last point is
            // the target itself.
            EXPECT_EQ(result.points.back().x, c.controls[0].x) << c.name;
            EXPECT_EQ(result.points.back().tSec, 60.0) << c.name;
        }
    }
    // Without a track, an unusable leg gives the start-only track.
    BrownianFixture f({{nan, 0}, {100, 100}, {0, 100}});
    std::mt19937 random(3);
    const PixelTrack startOnly = generateBrownianLegTrack(std::nullopt, 0, f.course, f.metrics,
                                                          PixelTrackSource::brownianA, random);
    // The bad control spoils only the leg; the course's start is still usable and becomes the
    // single point.
    ASSERT_EQ(startOnly.points.size(), 1u);
    EXPECT_EQ(startOnly.points[0].x, 0.0);
}

}  // namespace
}  // namespace korvalt
