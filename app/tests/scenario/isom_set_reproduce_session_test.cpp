/*
 * Exercises a memory game session that shows symbols on an n by n grid, then has the player put
 * them back from a tray. The tests drive one cycle: startLevel shows a set, beginReproduce hides
 * it, selectTray and tapCell fill the grid, and submit checks it and moves on to another set or
 * ends the session. Packs and random generators come from the shared test helpers, with a fixed
 * seed per test. The expectations hold for whatever layout the seed deals, since they read
 * target() and tray() rather than fixed codes.
 */
#include "app/scenario/isom_set_reproduce_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/tests/scenario/isom_test_pack.h"

namespace korvalt {
namespace {

using isomtest::makeIsomPack;
using isomtest::seeded;
using Cell = IsomSetReproduceSession::Cell;

// Hides the set and puts every symbol back where it was shown.
void reproduceRight(IsomSetReproduceSession& session) {
    session.beginReproduce();
    // The index in target() is also the cell to tap, so walking it once restores the layout. Empty
    // cells are skipped, and each symbol is selected first because a tap on an empty cell places
    // only a selected symbol.
    for (std::size_t i = 0; i < session.target().size(); ++i) {
        if (session.target()[i]) {
            session.selectTray(*session.target()[i]);
            session.tapCell(static_cast<int>(i));
        }
    }
}

int filledCells(const std::vector<Cell>& cells) {
    return static_cast<int>(
        std::count_if(cells.begin(), cells.end(), [](const Cell& c) { return c.has_value(); }));
}

TEST(IsomSetReproduceSessionTest, AFourSymbolPackPlaysTwoThreeAndFourThenRunsOut) {
    IsomSetReproduceSession session(makeIsomPack(4), seeded(1));
    session.startLevel();
    // A grid of side n shows n symbols in n * n cells, for example 3 symbols in 9 cells, so four
    // symbols are enough up to n = 4.
    for (const int n : {2, 3, 4}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(session.n(), n);
        EXPECT_TRUE(session.showing());
        EXPECT_EQ(session.target().size(), static_cast<std::size_t>(n * n));
        EXPECT_EQ(filledCells(session.target()), n);
        EXPECT_EQ(filledCells(session.placed()), 0);
        reproduceRight(session);
        EXPECT_TRUE(session.tray().empty());
        EXPECT_TRUE(session.submit());
    }
    EXPECT_EQ(session.levelsPassed(), 3);
    // Passing n = 4 still raises n to 5, but four symbols cannot fill a set of five, so the
    // session is done after three passes.
    EXPECT_EQ(session.n(), 5);
    EXPECT_TRUE(session.running());
    EXPECT_TRUE(session.done());
}

TEST(IsomSetReproduceSessionTest, PassingFiveEndsTheSession) {
    IsomSetReproduceSession session(makeIsomPack(30), seeded(2));
    session.startLevel();
    while (!session.done()) {
        reproduceRight(session);
        ASSERT_TRUE(session.submit());
    }
    // The sizes 2, 3, 4 and 5 make four passed levels. n stands one past the last size, and a
    // further submit() is refused.
    EXPECT_EQ(session.levelsPassed(), 4);
    EXPECT_EQ(session.n(), 6);
    EXPECT_FALSE(session.submit());
}

TEST(IsomSetReproduceSessionTest, AWrongCheckDealsANewSetAtTheSameSize) {
    IsomSetReproduceSession session(makeIsomPack(10), seeded(3));
    session.startLevel();
    reproduceRight(session);
    ASSERT_TRUE(session.submit());
    ASSERT_EQ(session.n(), 3);
    session.beginReproduce();
    // One symbol placed one cell off.
    const auto at = std::find_if(session.target().begin(), session.target().end(),
                                 [](const Cell& c) { return c.has_value(); }) -
                    session.target().begin();
    // The modulo keeps the shifted cell inside the 3 x 3 grid: a symbol in cell 8 goes to cell 0.
    const int wrongCell = static_cast<int>((at + 1) % 9);
    session.selectTray(*session.target()[static_cast<std::size_t>(at)]);
    session.tapCell(wrongCell);
    EXPECT_FALSE(session.submit());
    EXPECT_EQ(session.n(), 3);
    EXPECT_EQ(session.levelsPassed(), 1);
    EXPECT_TRUE(session.showing());
    EXPECT_EQ(filledCells(session.target()), 3);
    EXPECT_EQ(filledCells(session.placed()), 0);
    // Checks, taps and selection wait for the memorise phase to end.
    EXPECT_FALSE(session.submit());
    // The new set already has its tray while it is being shown, which front() relies on. The
    // selection is ignored until beginReproduce().
    session.selectTray(session.tray().front());
    EXPECT_FALSE(session.selectedTrayCode().has_value());
}

TEST(IsomSetReproduceSessionTest, CellTapsPlaceTakeBackAndSwap) {
    IsomSetReproduceSession session(makeIsomPack(2), seeded(4));
    session.startLevel();
    session.beginReproduce();
    ASSERT_EQ(session.tray().size(), 2u);
    // The codes are copied because the taps below change the tray.
    const std::string a = session.tray()[0];
    const std::string b = session.tray()[1];

    session.tapCell(0);  // empty, nothing selected
    EXPECT_EQ(session.placed(), std::vector<Cell>(4));
    EXPECT_EQ(session.tray(), (std::vector<std::string>{a, b}));

    session.selectTray(a);
    session.tapCell(0);
    EXPECT_EQ(session.placed()[0], a);
    EXPECT_EQ(session.tray(), std::vector<std::string>{b});
    EXPECT_FALSE(session.selectedTrayCode().has_value());

    session.selectTray(b);
    // b leaves the tray for cell 0 and a takes its place in the tray, so no symbol is lost.
    session.tapCell(0);  // filled, with a selection: swap
    EXPECT_EQ(session.placed()[0], b);
    EXPECT_EQ(session.tray(), std::vector<std::string>{a});

    session.selectTray(a);
    session.tapCell(3);
    session.tapCell(0);  // filled, nothing selected: back to the end of the tray
    EXPECT_EQ(session.placed()[0], std::nullopt);
    EXPECT_EQ(session.placed()[3], a);
    EXPECT_EQ(session.tray(), std::vector<std::string>{b});

    // A 2 x 2 grid has cells 0 to 3, so 4 is the first index past it. Both taps leave the single
    // placed symbol alone.
    session.tapCell(4);  // outside the grid
    session.tapCell(-1);
    EXPECT_EQ(filledCells(session.placed()), 1);
}

TEST(IsomSetReproduceSessionTest, ShowTimeGrowsWithTheGrid) {
    struct Case {
        int n;
        int ms;
    };
    IsomSetReproduceSession session(makeIsomPack(30), seeded(5));
    session.startLevel();
    // The time is 2600 ms at n = 2 and grows by 500 ms per size, so n = 5 gives 2600 + 3 * 500 =
    // 4100 ms.
    for (const Case c : {Case{2, 2600}, Case{3, 3100}, Case{4, 3600}, Case{5, 4100}}) {
        ASSERT_EQ(session.n(), c.n);
        EXPECT_EQ(session.showDurationMs(), c.ms);
        reproduceRight(session);
        session.submit();
    }
}

TEST(IsomSetReproduceSessionTest, StopEndsARunningSession) {
    IsomSetReproduceSession session(makeIsomPack(4), seeded(6));
    // Before the first startLevel() there is nothing to end, so done() stays false.
    session.stop();
    EXPECT_FALSE(session.done());
    session.startLevel();
    session.stop();
    EXPECT_TRUE(session.done());
    // A stopped session ignores beginReproduce(), so it stays in the showing phase it was stopped
    // in.
    session.beginReproduce();
    EXPECT_TRUE(session.showing());
}

}  // namespace
}  // namespace korvalt
