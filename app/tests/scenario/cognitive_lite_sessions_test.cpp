/*
 * Plays the corridor, odd-zoom and fragment sessions with seeded or scripted random numbers and
 * checks their puzzles, scoring and endings. A start call draws a puzzle, taps or picks answer it,
 * and submit, or the pick itself, judges the answer and moves the session on. The corridor session
 * has one more step: the path is shown first, and taps count only after beginReproduce. Calls made
 * in the wrong state must change nothing, which several tests check by repeating them. The
 * remaining tests cover the cognitive cube codes and compare the shipped help with the sessions'
 * constants.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "app/scenario/cognitive_stub_session.h"
#include "app/scenario/corridor_memory_lite_session.h"
#include "app/scenario/fragment_match_lite_session.h"
#include "app/scenario/odd_zoom_lite_session.h"
#include "app/scenario/scenario_copy.h"
#include "base/seams/asset_source.h"

namespace korvalt {
namespace {

// A fixed seed makes the same puzzles come up on every run, so a failure can be repeated.
std::unique_ptr<RandomGenerator> liteSeeded(std::uint64_t seed) {
    return std::make_unique<SeededRandomGenerator>(seed);
}

// Cells are numbered row by row on a 4 by 4 grid. Cells 3 and 4 follow each other in number but
// lie in different rows, so dr + dc = 1 + 3 = 4 and they are not neighbours; a cell compared with
// itself gives 0.
bool sideNeighbours(int a, int b) {
    const int dr = std::abs(a / 4 - b / 4);
    const int dc = std::abs(a % 4 - b % 4);
    return dr + dc == 1;
}

// A fatal assertion here only leaves this helper, not the calling test, so a caller that must stop
// has to check for failure itself.
void expectCorridorPath(const std::vector<int>& path) {
    ASSERT_EQ(path.size(), 5u);
    // A set drops repeats, so five entries left from five steps means that no cell is visited
    // twice.
    EXPECT_EQ(std::set<int>(path.begin(), path.end()).size(), 5u);
    for (std::size_t i = 0; i < path.size(); ++i) {
        ASSERT_GE(path[i], 0);
        ASSERT_LT(path[i], 16);
        if (i > 0) {
            EXPECT_TRUE(sideNeighbours(path[i - 1], path[i])) << path[i - 1] << " " << path[i];
        }
    }
}

TEST(CorridorMemoryLiteSessionTest, EveryPathHasFiveDistinctSideNeighbourSteps) {
    CorridorMemoryLiteSession session(liteSeeded(1));
    std::set<int> firstCells;
    for (int i = 0; i < 10'000; ++i) {
        session.startLeg();
        ASSERT_NO_FATAL_FAILURE(expectCorridorPath(session.path()));
        // The line above stops on fatal failures only; this one also stops on a failed neighbour
        // check, which would otherwise be reported for thousands of paths.
        ASSERT_FALSE(::testing::Test::HasFailure());
        firstCells.insert(session.path().front());
    }
    // Every cell of the grid must be able to start a path; 10,000 draws are plenty to meet all
    // sixteen.
    EXPECT_EQ(firstCells.size(), 16u);
}

TEST(CorridorMemoryLiteSessionTest, AWalkIntoADeadEndEveryTimeStillGivesAPath) {
    // Each walk: first cell 1; then 5 (neighbours 5, 0, 2 kept in order), 4 (neighbours 1, 9,
    // 4, 6 with 4 moved forward), 0 (neighbours 0, 8, 5 kept), and at 0 both neighbours, 4 and
    // 1, are on the path.
    const std::vector<std::int64_t> walk{1, 2, 1, 3, 1, 1, 2, 1, 1};
    // One walk costs nine draws: one for the first cell, then 2, 3, 2 and 1 to shuffle the
    // neighbours of cells 1, 5, 4 and 0. It ends after the four cells 1, 5, 4, 0, one short of a
    // path.
    auto script = std::make_unique<ScriptedRandomGenerator>(walk);
    // Taken before the move, which leaves script null; the session then owns the generator that
    // this pointer reads.
    const ScriptedRandomGenerator* draws = script.get();
    CorridorMemoryLiteSession session(std::move(script));
    session.startLeg();
    // 64 walks of nine draws make 576. The session stops trying there, and the valid path it ends
    // up with costs no further draw.
    EXPECT_EQ(draws->intDraws(), 64 * walk.size());
    expectCorridorPath(session.path());
    EXPECT_EQ(session.path().front(), 1);
}

TEST(CorridorMemoryLiteSessionTest, TapsRecordEachCellOnceAndAShortAnswerFails) {
    CorridorMemoryLiteSession session(liteSeeded(2));
    // No leg has started yet, so the tap is dropped.
    session.tap(3);
    EXPECT_TRUE(session.taps().empty());
    session.startLeg();
    session.tap(session.path()[0]);  // still showing
    EXPECT_TRUE(session.taps().empty());
    session.beginReproduce();
    const std::vector<int> path = session.path();
    session.tap(path[0]);
    session.tap(path[1]);
    // A repeated cell and the numbers just outside 0 to 15 are ignored, so the answer stays at two
    // cells.
    session.tap(path[0]);
    session.tap(16);
    session.tap(-1);
    EXPECT_EQ(session.taps(), (std::vector<int>{path[0], path[1]}));
    // Two cells of five is a wrong answer: it costs one error, clears the taps and goes back to
    // showing.
    EXPECT_FALSE(session.submit());
    EXPECT_EQ(session.errors(), 1);
    EXPECT_EQ(session.legsOk(), 0);
    EXPECT_TRUE(session.showing());
    EXPECT_TRUE(session.taps().empty());
    EXPECT_FALSE(session.submit());  // showing
    EXPECT_EQ(session.errors(), 1);
}

TEST(CorridorMemoryLiteSessionTest, ThreeRightLegsFinishTheTest) {
    CorridorMemoryLiteSession session(liteSeeded(3));
    session.startLeg();
    for (int leg = 1; leg <= 3; ++leg) {
        // No startLeg is needed inside the loop, because a right submit moves on to showing the
        // next leg by itself.
        session.beginReproduce();
        for (const int cell : session.path()) {
            session.tap(cell);
        }
        EXPECT_TRUE(session.submit());
        EXPECT_EQ(session.legsOk(), leg);
        EXPECT_EQ(session.done(), leg == 3);
    }
    EXPECT_FALSE(session.submit());

    // Stopping before the first leg does not count as done, but stopping a started session does,
    // even with no right leg.
    CorridorMemoryLiteSession stopped(liteSeeded(3));
    stopped.stop();
    EXPECT_FALSE(stopped.done());
    stopped.startLeg();
    stopped.stop();
    EXPECT_TRUE(stopped.done());
}

TEST(OddZoomLiteSessionTest, RoundsEnlargeOneToFourCells) {
    OddZoomLiteSession session(liteSeeded(4));
    std::set<int> counts;
    for (int i = 0; i < 2000; ++i) {
        session.startRound();
        const int odd =
            static_cast<int>(std::count(session.odd().begin(), session.odd().end(), true));
        ASSERT_GE(odd, 1);
        ASSERT_LE(odd, 4);
        counts.insert(odd);
        // Marks must not carry over from one round to the next.
        ASSERT_EQ(session.marked(), std::vector<bool>(16, false));
    }
    EXPECT_EQ(counts, (std::set<int>{1, 2, 3, 4}));
}

TEST(OddZoomLiteSessionTest, AnExtraMarkFailsAndExactMarksPass) {
    OddZoomLiteSession session(liteSeeded(5));
    session.startRound();
    // Reads the odd cells at the time of the call, so it fits whichever round is current. Taps
    // toggle, so it needs a board without marks.
    auto markOdd = [&] {
        for (int cell = 0; cell < 16; ++cell) {
            if (session.odd()[static_cast<std::size_t>(cell)]) {
                session.tap(cell);
            }
        }
    };
    markOdd();
    // Index of the first cell that is not enlarged. One always exists, since at most four of the
    // sixteen are.
    const auto extra =
        std::find(session.odd().begin(), session.odd().end(), false) - session.odd().begin();
    session.tap(static_cast<int>(extra));
    EXPECT_FALSE(session.submit());
    EXPECT_EQ(session.errors(), 1);
    EXPECT_EQ(session.marked(), std::vector<bool>(16, false));

    // The second tap undoes the first. A mark left on cell 0 would spoil the first round below,
    // either as an extra mark or by being toggled off in markOdd.
    session.tap(0);
    session.tap(0);  // toggled back
    for (int round = 1; round <= 3; ++round) {
        markOdd();
        EXPECT_TRUE(session.submit());
        EXPECT_EQ(session.roundsOk(), round);
    }
    EXPECT_TRUE(session.done());
    // After the end neither the tap nor the submit has an effect, so the error count stays at the
    // one from the failed round.
    session.tap(0);
    EXPECT_FALSE(session.submit());
    EXPECT_EQ(session.errors(), 1);
}

TEST(FragmentMatchLiteSessionTest, WrongPicksKeepTheSampleAndTheSixthRightPickEnds) {
    FragmentMatchLiteSession session(liteSeeded(6));
    EXPECT_FALSE(session.pick(0));
    session.startSeries();
    ASSERT_EQ(session.hues().size(), 16u);
    for (const int hue : session.hues()) {
        ASSERT_GE(hue, 0);
        ASSERT_LE(hue, 359);
    }
    // Copied so that the check after the last pick compares against the colours from the start of
    // the series.
    const std::vector<int> hues = session.hues();
    const int answer = session.answerCell();
    const int turn = session.rotationDeg();
    const double scale = session.scale();
    // Adding one modulo 16 gives a valid cell that is never the answer; for answer 15 it is cell
    // 0.
    EXPECT_FALSE(session.pick((answer + 1) % 16));
    EXPECT_EQ(session.errors(), 1);
    EXPECT_EQ(session.correct(), 0);
    EXPECT_EQ(session.answerCell(), answer);
    EXPECT_EQ(session.rotationDeg(), turn);
    EXPECT_EQ(session.scale(), scale);
    EXPECT_TRUE(session.awaitingPick());

    for (int right = 1; right <= 6; ++right) {
        ASSERT_EQ(session.rotationDeg() % 90, 0);
        ASSERT_GE(session.scale(), 1.0);
        ASSERT_LT(session.scale(), 2.0);
        // The return value says whether the series has ended, not whether the pick was right: the
        // first five right picks return false and show only in correct().
        EXPECT_EQ(session.pick(session.answerCell()), right == 6);
        EXPECT_EQ(session.correct(), right);
    }
    EXPECT_TRUE(session.done());
    EXPECT_FALSE(session.awaitingPick());
    EXPECT_EQ(session.hues(), hues);
    EXPECT_FALSE(session.pick(session.answerCell()));
    EXPECT_EQ(session.correct(), 6);
}

// The user picks the source cell by its colour: no two cells may look alike.
TEST(FragmentMatchLiteSessionTest, EveryTwoCellsDifferInHue) {
    for (int seed = 0; seed < 50; ++seed) {
        FragmentMatchLiteSession session(liteSeeded(seed));
        session.startSeries();
        const std::vector<int>& hues = session.hues();
        ASSERT_EQ(hues.size(), 16u);
        for (std::size_t a = 0; a < hues.size(); ++a) {
            ASSERT_GE(hues[a], 0);
            ASSERT_LE(hues[a], 359);
            for (std::size_t b = a + 1; b < hues.size(); ++b) {
                const int d = std::abs(hues[a] - hues[b]);
                // Hue is a circle, so the shorter way round counts: 350 and 10 are 20 apart, not
                // 340, and would fail. Sixteen evenly spaced hues lie 22.5 apart, so a minimum of
                // 22 leaves almost no room for random shifts.
                EXPECT_GE(std::min(d, 360 - d), 22)
                    << "seed " << seed << " cells " << a << " and " << b;
            }
        }
    }
}

TEST(CognitiveStubSessionTest, OnlyTheTenCognitiveCodesCount) {
    struct Case {
        std::optional<std::string_view> id;
        bool cognitive;
    };
    // The match is exact: lower case, a single digit, and numbers outside 01 to 10 are all
    // refused, as are an empty and an absent id.
    const std::vector<Case> cases = {
        {"CQ01", true},  {"CQ05", true},  {"CQ10", true}, {"CP01", false}, {"CQ11", false},
        {"cq01", false}, {"CQ00", false}, {"CQ1", false}, {"", false},     {std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CognitiveStubSession::isCognitiveCube(c.id), c.cognitive)
            << c.id.value_or("none");
    }
    for (int i = 1; i <= 10; ++i) {
        // Only numbers below ten need the extra zero: 9 gives CQ09 and 10 gives CQ10.
        const std::string id = (i < 10 ? "CQ0" : "CQ") + std::to_string(i);
        EXPECT_TRUE(CognitiveStubSession::isCognitiveCube(id)) << id;
    }
}

TEST(CognitiveStubSessionTest, StopMarksDoneOnlyAfterStart) {
    CognitiveStubSession marker("CQ04");
    EXPECT_EQ(marker.id(), "CQ04");
    marker.stop();
    EXPECT_FALSE(marker.done());
    marker.start();
    EXPECT_TRUE(marker.running());
    marker.stop();
    EXPECT_TRUE(marker.done());
}

// The help under CQ04 and CQ05 says what the tests do, in both languages: their rounds keep
// one size (no "longer" or "harder" rounds follow), and a fixed number of right ones ends them.
TEST(CognitiveLiteHelpTest, TheShippedHelpNamesTheRoundsTheTestsPlay) {
    struct Case {
        const char* name;
        HelpLang lang;
        const char* cube;
        std::vector<std::string> says;
    };
    // These numbers come from the sessions' constants, so changing a constant fails this test
    // until the help in both languages is changed too. The "1 to 4" range is written out by hand
    // and has to be kept in step separately.
    const std::string path = std::to_string(CorridorMemoryLiteSession::kPathLength);
    const std::string legs = std::to_string(CorridorMemoryLiteSession::kLegsToFinish);
    const std::string rounds = std::to_string(OddZoomLiteSession::kRoundsToFinish);
    const std::vector<Case> cases{
        {"corridor, English", HelpLang::en, "CQ04", {path + " cells", legs + " right paths"}},
        {"corridor, Russian", HelpLang::ru, "CQ04", {path + " клеток", legs + " верных пути"}},
        {"odd zoom, English", HelpLang::en, "CQ05", {"1 to 4 cells", rounds + " right rounds"}},
        {"odd zoom, Russian", HelpLang::ru, "CQ05", {"от 1 до 4", rounds + " верных раунда"}},
    };
    const FolderAssetSource shipped(KORVALT_SOURCE_DIR);
    for (const Case& c : cases) {
        // A fresh cache for each case keeps text loaded for one language from reaching the next.
        ScenarioCopyCache cache;
        const auto copy = ScenarioCopy::load(c.lang, shipped, cache);
        const std::string next = (*copy)[std::string("cube.") + c.cube + ".help.next"];
        for (const std::string& part : c.says) {
            EXPECT_NE(next.find(part), std::string::npos) << c.name << ": " << next;
        }
    }
}

}  // namespace
}  // namespace korvalt
