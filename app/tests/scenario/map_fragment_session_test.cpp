/*
 * Exercises a puzzle session in which map pieces on a square grid must be swapped and turned into
 * place. Selection drives it: a first tap selects a cell, a tap on another cell swaps the two, and
 * rotateSelected turns the selected piece. order() and rotations() are both indexed by cell, and a
 * level is solved when each cell holds the piece of its own number at 0 degrees. checkNext tests
 * that state and, on success, starts the next level or ends the test.
 */
#include "app/scenario/map_fragment_session.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvalt {
namespace {

std::unique_ptr<RandomGenerator> fragmentSeeded(std::uint64_t seed) {
    return std::make_unique<SeededRandomGenerator>(seed);
}

// Solves the layout through taps and turns only.
void solve(MapFragmentSession& session) {
    // Cells before this one are already solved, so the wanted piece is found at this cell or a
    // later one, and the swap does not disturb finished cells.
    for (int cell = 0; cell < session.pieceCount(); ++cell) {
        const auto& order = session.order();
        const int from =
            static_cast<int>(std::find(order.begin(), order.end(), cell) - order.begin());
        if (from != cell) {
            session.tapCell(from);
            session.tapCell(cell);
        }
        // Nothing is selected here, because a swap clears the selection, so this tap selects the
        // cell for turning.
        session.tapCell(cell);
        // Each turn adds 90 degrees and wraps at 360, so a piece dealt at 180 needs two turns.
        while (session.rotations()[static_cast<std::size_t>(cell)] != 0) {
            session.rotateSelected();
        }
        // Deselects the cell. Left selected, it would be swapped by the first tap of the next
        // round.
        session.tapCell(cell);
    }
}

TEST(MapFragmentSessionTest, NewLevelsAreNeverSolvedAtTheirStart) {
    for (std::uint64_t seed = 0; seed < 1000; ++seed) {
        MapFragmentSession session(fragmentSeeded(seed));
        session.startLevel();
        ASSERT_EQ(session.pieceCount(), 4);
        ASSERT_FALSE(session.isSolved()) << seed;
        // Sorting a copy shows that the order is a permutation: no piece is missing or dealt
        // twice.
        std::vector<int> pieces = session.order();
        std::sort(pieces.begin(), pieces.end());
        ASSERT_EQ(pieces, session.solution());
        for (const int turn : session.rotations()) {
            ASSERT_TRUE(turn == 0 || turn == 180);
        }
    }
    // Even a generator that always deals the solved layout (a shuffle that swaps nothing, every
    // piece upright) gets an unsolved one.
    MapFragmentSession hostile(
        std::make_unique<ScriptedRandomGenerator>(std::vector<std::int64_t>{3, 2, 1, 0, 0, 0, 0}));
    hostile.startLevel();
    EXPECT_FALSE(hostile.isSolved());
}

TEST(MapFragmentSessionTest, TurnsAndSwapsCountAsMovesAndSwapsCarryTurns) {
    // Draws of 0: order 1, 2, 3, 0, every piece upright.
    MapFragmentSession session(
        std::make_unique<ScriptedRandomGenerator>(std::vector<std::int64_t>{0}));
    session.startLevel();
    // The shuffle runs from the last cell down and swaps each with the drawn cell. With draws of
    // 0, 0 1 2 3 becomes 3 1 2 0, then 2 1 3 0, then 1 2 3 0.
    ASSERT_EQ(session.order(), (std::vector<int>{1, 2, 3, 0}));
    ASSERT_EQ(session.rotations(), (std::vector<int>{0, 0, 0, 0}));

    session.tapCell(2);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        session.rotateSelected();
        seen.push_back(session.rotations()[2]);
    }
    // Four quarter turns bring the piece back to 0 but still count as four moves, and the cell
    // stays selected throughout.
    EXPECT_EQ(seen, (std::vector<int>{90, 180, 270, 0}));
    EXPECT_EQ(session.moves(), 4);
    EXPECT_EQ(session.selected(), 2);

    session.rotateSelected();  // piece 3 at 90 degrees
    // The swap takes piece 3 from cell 2 to cell 0 together with its 90 degrees. The fifth turn
    // and this swap bring the moves from 4 to 6.
    session.tapCell(0);
    EXPECT_EQ(session.order(), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(session.rotations(), (std::vector<int>{90, 0, 0, 0}));
    EXPECT_EQ(session.moves(), 6);
    EXPECT_EQ(session.selected(), -1);

    session.tapCell(1);
    session.tapCell(1);  // the selected cell again: deselects, no move
    EXPECT_EQ(session.selected(), -1);
    EXPECT_EQ(session.moves(), 6);
    session.rotateSelected();  // nothing selected
    session.tapCell(4);        // outside the 2 x 2 grid
    EXPECT_EQ(session.moves(), 6);
    EXPECT_EQ(session.selected(), -1);
}

TEST(MapFragmentSessionTest, AFailedCheckCountsAndChangesNothingElse) {
    MapFragmentSession session(fragmentSeeded(3));
    session.startLevel();
    // Selects a cell without making a move, so the failed check can be seen to keep the selection.
    session.tapCell(1);
    const std::vector<int> order = session.order();
    const std::vector<int> rotations = session.rotations();
    EXPECT_FALSE(session.checkNext());
    EXPECT_EQ(session.checks(), 1);
    EXPECT_EQ(session.order(), order);
    EXPECT_EQ(session.rotations(), rotations);
    EXPECT_EQ(session.selected(), 1);
    EXPECT_EQ(session.level(), 1);
    EXPECT_EQ(session.moves(), 0);
}

TEST(MapFragmentSessionTest, PassingLevelFiveEndsTheTest) {
    MapFragmentSession session(fragmentSeeded(4));
    session.startLevel();
    for (int level = 1; level <= 5; ++level) {
        SCOPED_TRACE(level);
        ASSERT_EQ(session.level(), level);
        // The grid side is level + 1, so the levels run from 2 x 2 with 4 pieces to 6 x 6 with 36.
        ASSERT_EQ(session.gridN(), level + 1);
        ASSERT_FALSE(session.isSolved());
        solve(session);
        ASSERT_TRUE(session.checkNext());
    }
    EXPECT_TRUE(session.done());
    EXPECT_EQ(session.level(), 6);
    // The level counter goes on to 6 after the last pass, but the grid side stays at 6 instead of
    // growing to 7.
    EXPECT_EQ(session.gridN(), 6);
    EXPECT_EQ(session.checks(), 5);
    // Once the test is done, a check is refused and not counted.
    EXPECT_FALSE(session.checkNext());
    EXPECT_EQ(session.checks(), 5);
}

TEST(MapFragmentSessionTest, StopEndsARunningTest) {
    MapFragmentSession session(fragmentSeeded(5));
    // Stopping before the first level does not mark the test as done; stopping a running one does,
    // and taps then select nothing.
    session.stop();
    EXPECT_FALSE(session.done());
    session.startLevel();
    session.stop();
    EXPECT_TRUE(session.done());
    session.tapCell(0);
    EXPECT_EQ(session.selected(), -1);
}

}  // namespace
}  // namespace korvalt
