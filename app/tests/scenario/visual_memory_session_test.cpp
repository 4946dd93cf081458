#include "app/scenario/visual_memory_session.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvalt {
namespace {

int litCount(const std::vector<bool>& cells) {
    return static_cast<int>(std::count(cells.begin(), cells.end(), true));
}

// Ends the memorise phase and marks exactly the lit cells.
void reproduce(VisualMemorySession& session) {
    session.beginReproduce();
    for (std::size_t i = 0; i < session.pattern().size(); ++i) {
        if (session.pattern()[i]) {
            session.tap(static_cast<int>(i));
        }
    }
}

TEST(VisualMemorySessionTest, PatternsLightAtLeastOneCellAndAtMostTheCap) {
    const std::vector<int> caps{2, 4, 7, 11, 16, 22, 29};
    std::vector<int> most(caps.size(), 0);
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        VisualMemorySession session(std::make_unique<SeededRandomGenerator>(seed));
        session.startLevel();
        for (int n = 2; n <= 8; ++n) {
            const auto k = static_cast<std::size_t>(n - 2);
            ASSERT_EQ(session.gridN(), n);
            ASSERT_EQ(session.pattern().size(), static_cast<std::size_t>(n * n));
            const int lit = litCount(session.pattern());
            ASSERT_GE(lit, 1);
            ASSERT_LE(lit, caps[k]);
            most[k] = std::max(most[k], lit);
            reproduce(session);
            ASSERT_TRUE(session.submit());
        }
        ASSERT_TRUE(session.done());
        ASSERT_EQ(session.gridN(), 9);
        ASSERT_EQ(session.solved(), 7);
        ASSERT_EQ(session.checks(), 7);
    }
    // The cap trims to exactly the cap, not below it.
    EXPECT_EQ(most, caps);
    for (int n = 2; n <= 8; ++n) {
        EXPECT_EQ(VisualMemorySession::litCap(n), caps[static_cast<std::size_t>(n - 2)]);
    }
}

TEST(VisualMemorySessionTest, ScriptedDrawsLightTheCellsTheyName) {
    // All false: the top-left cell is lit.
    VisualMemorySession dark(
        std::make_unique<ScriptedRandomGenerator>(std::vector<std::int64_t>{0}));
    dark.startLevel();
    EXPECT_EQ(dark.pattern(), (std::vector<bool>{true, false, false, false}));

    // Levels 2 and 3 light their first cell; level 4 lights five cells, under the cap of 7.
    std::vector<std::int64_t> draws{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<std::int64_t> fourByFour{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    draws.insert(draws.end(), fourByFour.begin(), fourByFour.end());
    VisualMemorySession session(std::make_unique<ScriptedRandomGenerator>(draws));
    session.startLevel();
    reproduce(session);
    ASSERT_TRUE(session.submit());
    reproduce(session);
    ASSERT_TRUE(session.submit());
    ASSERT_EQ(session.gridN(), 4);
    std::vector<bool> expected(fourByFour.begin(), fourByFour.end());
    EXPECT_EQ(session.pattern(), expected);
}

TEST(VisualMemorySessionTest, APatternOverTheCapKeepsOnlyLitCells) {
    // Every cell of the 4 x 4 level lit; the trim shuffle draws 0 each time.
    std::vector<std::int64_t> draws{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    draws.insert(draws.end(), 16, 1);
    draws.insert(draws.end(), 15, 0);
    VisualMemorySession session(std::make_unique<ScriptedRandomGenerator>(draws));
    session.startLevel();
    for (int level = 0; level < 2; ++level) {
        reproduce(session);
        ASSERT_TRUE(session.submit());
    }
    EXPECT_EQ(litCount(session.pattern()), 7);
}

TEST(VisualMemorySessionTest, AWrongCheckShowsANewPatternAtTheSameSize) {
    VisualMemorySession session(std::make_unique<SeededRandomGenerator>(5));
    session.startLevel();
    while (session.gridN() < 5) {
        reproduce(session);
        ASSERT_TRUE(session.submit());
    }
    session.beginReproduce();
    EXPECT_FALSE(session.showing());
    EXPECT_FALSE(session.submit());  // nothing marked; a pattern always has a lit cell
    EXPECT_EQ(session.gridN(), 5);
    EXPECT_EQ(session.checks(), 4);
    EXPECT_EQ(session.solved(), 3);
    EXPECT_TRUE(session.showing());
    EXPECT_EQ(litCount(session.answer()), 0);
    EXPECT_EQ(session.showDurationMs(), 3650);
}

TEST(VisualMemorySessionTest, TapsWhileShowingAndAfterDoneAreIgnored) {
    VisualMemorySession session(std::make_unique<SeededRandomGenerator>(6));
    session.tap(0);
    EXPECT_TRUE(session.answer().empty());
    session.startLevel();
    session.tap(0);
    EXPECT_EQ(litCount(session.answer()), 0);
    EXPECT_FALSE(session.submit());
    EXPECT_EQ(session.checks(), 0);
    session.beginReproduce();
    session.tap(0);
    session.tap(4);  // outside the 2 x 2 grid
    EXPECT_EQ(session.answer(), (std::vector<bool>{true, false, false, false}));
    session.stop();
    session.tap(1);
    EXPECT_EQ(litCount(session.answer()), 1);
    EXPECT_FALSE(session.submit());
}

TEST(VisualMemorySessionTest, ShowTimeIsClamped) {
    struct Case {
        int n;
        int ms;
    };
    VisualMemorySession session(std::make_unique<SeededRandomGenerator>(7));
    session.startLevel();
    for (const Case c : {Case{2, 2300}, Case{3, 2750}, Case{8, 5000}}) {
        while (session.gridN() < c.n) {
            reproduce(session);
            ASSERT_TRUE(session.submit());
        }
        EXPECT_EQ(session.showDurationMs(), c.ms);
    }
}

}  // namespace
}  // namespace korvalt
