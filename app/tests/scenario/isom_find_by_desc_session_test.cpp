/*
 * Plays a find-the-symbol game on a square grid by looking up the cell of the prompted code and
 * tapping it. One startLevel call carries a run through all three levels, because the last right
 * tap of a level deals the next. The other tests fix which taps count as misses and when a session
 * is done without having been played through.
 */
#include "app/scenario/isom_find_by_desc_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/tests/scenario/isom_test_pack.h"

namespace korvalt {
namespace {

using isomtest::makeIsomPack;
using isomtest::seeded;

// Gives the index of the first cell holding the code, or -1 when the grid does not show it. Cells
// are optional because a grid has more cells than symbols.
int cellOf(const IsomFindByDescSession& session, const std::string& code) {
    const auto& cells = session.cells();
    const auto it = std::find(cells.begin(), cells.end(), std::optional<std::string>(code));
    return it == cells.end() ? -1 : static_cast<int>(it - cells.begin());
}

TEST(IsomFindByDescSessionTest, PlaysThreeLevelsFromThreeToFive) {
    IsomFindByDescSession session(makeIsomPack(20), seeded(1));
    session.startLevel();
    for (const int n : {3, 4, 5}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(session.n(), n);
        EXPECT_EQ(session.cells().size(), static_cast<std::size_t>(n * n));
        EXPECT_EQ(session.prompts().size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            // The prompt is read afresh for each tap, since a right tap moves on to the next one.
            // On the level's last tap the grid is replaced too.
            ASSERT_TRUE(session.tapCell(cellOf(session, session.current()->code)));
        }
    }
    EXPECT_TRUE(session.done());
    EXPECT_EQ(session.levelsPassed(), 3);
    // The size still steps past the last level played, from 5 to 6.
    EXPECT_EQ(session.n(), 6);
    EXPECT_EQ(session.misses(), 0);
    EXPECT_FALSE(session.current().has_value());
}

TEST(IsomFindByDescSessionTest, EmptyFoundAndOtherCellsAreMisses) {
    IsomFindByDescSession session(makeIsomPack(10), seeded(2));
    session.startLevel();
    const int found = cellOf(session, session.current()->code);
    ASSERT_TRUE(session.tapCell(found));
    EXPECT_TRUE(session.foundCells().contains(found));
    const std::string asked = session.current()->code;

    // Three wrong taps follow: the cell already found, an empty cell, and a symbol asked later.
    // They make the 3 misses, and the prompt stays put.
    EXPECT_FALSE(session.tapCell(found));
    const auto empty = std::find(session.cells().begin(), session.cells().end(), std::nullopt) -
                       session.cells().begin();
    EXPECT_FALSE(session.tapCell(static_cast<int>(empty)));
    const std::string other = session.prompts().back().code;
    ASSERT_NE(other, asked);
    EXPECT_FALSE(session.tapCell(cellOf(session, other)));
    EXPECT_FALSE(session.tapCell(9));  // outside the 3 x 3 grid: refused, not a miss
    EXPECT_EQ(session.misses(), 3);
    EXPECT_EQ(session.current()->code, asked);
}

TEST(IsomFindByDescSessionTest, ATooSmallPackIsDoneAtOnce) {
    IsomFindByDescSession session(makeIsomPack(2), seeded(3));
    session.startLevel();
    // Two symbols cannot fill the three prompts of the first level, so the session is running and
    // done at once.
    EXPECT_TRUE(session.running());
    EXPECT_TRUE(session.done());
    EXPECT_FALSE(session.tapCell(0));

    IsomFindByDescSession stopped(makeIsomPack(3), seeded(3));
    stopped.startLevel();
    stopped.stop();
    EXPECT_TRUE(stopped.done());
    // The prompt can still be read after stop, but even its right cell is refused.
    EXPECT_FALSE(stopped.tapCell(cellOf(stopped, stopped.current()->code)));
}

}  // namespace
}  // namespace korvalt
