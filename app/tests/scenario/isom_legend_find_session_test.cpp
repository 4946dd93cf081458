/*
 * Drives a game in which the player taps the legend entry for the prompted symbol. A right tap
 * takes the prompt out of the list and a wrong one moves it back, so the session is done once the
 * list is empty or stop is called. The legend itself comes straight from the pack and can be read
 * without starting.
 */
#include "app/scenario/isom_legend_find_session.h"

#include <gtest/gtest.h>

#include <set>

#include "app/tests/scenario/isom_test_pack.h"

namespace korvalt {
namespace {

using isomtest::makeIsomPack;
using isomtest::seeded;

TEST(IsomLegendFindSessionTest, AsksEverySymbolUpToTwelveOnce) {
    struct Case {
        int packSize;
        int prompts;
    };
    // The sizes lie below, at and above the limit of twelve prompts.
    for (const Case c : {Case{5, 5}, Case{12, 12}, Case{40, 12}}) {
        SCOPED_TRACE(c.packSize);
        IsomLegendFindSession session(makeIsomPack(c.packSize), seeded(1));
        session.start();
        EXPECT_EQ(static_cast<int>(session.prompts().size()), c.prompts);
        // A set drops repeats, so its size equals the number of prompts only if no symbol was
        // asked twice.
        std::set<std::string> asked;
        while (!session.done()) {
            const std::string code = session.current()->code;
            asked.insert(code);
            // ASSERT leaves the test on a refused tap; with EXPECT the loop might not end.
            ASSERT_TRUE(session.tapCode(code));
        }
        EXPECT_EQ(static_cast<int>(asked.size()), c.prompts);
        EXPECT_EQ(session.hits(), c.prompts);
        EXPECT_EQ(session.misses(), 0);
        EXPECT_FALSE(session.current().has_value());
        EXPECT_FALSE(session.tapCode("100"));
    }
}

TEST(IsomLegendFindSessionTest, AMissMovesThePromptBackUnlessItIsTheLast) {
    IsomLegendFindSession session(makeIsomPack(3), seeded(2));
    session.start();
    const std::string first = session.current()->code;
    EXPECT_FALSE(session.tapCode("nope"));
    EXPECT_EQ(session.misses(), 1);
    // With three prompts left, the missed one goes behind another, so a different symbol is asked
    // next.
    EXPECT_NE(session.current()->code, first);
    while (session.prompts().size() > 1) {
        ASSERT_TRUE(session.tapCode(session.current()->code));
    }
    const std::string last = session.current()->code;
    // With one prompt left there is nothing to move it behind: the miss counts, but the question
    // stays.
    EXPECT_FALSE(session.tapCode("nope"));
    EXPECT_EQ(session.current()->code, last);
    EXPECT_EQ(session.misses(), 2);
    EXPECT_TRUE(session.tapCode(last));
    EXPECT_TRUE(session.done());
}

TEST(IsomLegendFindSessionTest, EmptyPackAndStop) {
    IsomLegendFindSession empty(IsomQuizPack{}, seeded(3));
    empty.start();
    EXPECT_TRUE(empty.running());
    EXPECT_TRUE(empty.done());

    IsomLegendFindSession session(makeIsomPack(4), seeded(3));
    // Taps before start are refused.
    EXPECT_FALSE(session.tapCode("100"));
    session.start();
    session.stop();
    EXPECT_TRUE(session.done());
    // After stop the current prompt is still readable, but tapping its code neither succeeds nor
    // counts as a hit.
    EXPECT_FALSE(session.tapCode(session.current()->code));
    EXPECT_EQ(session.hits(), 0);
}

TEST(IsomLegendFindSessionTest, LegendGroupsByCategoryInFirstAppearance) {
    IsomQuizPack pack{{{"1", "", "a", "Water"},
                       {"2", "", "b", "Rock"},
                       {"3", "", "c", "Water"},
                       {"4", "", "d", "Ground"}}};
    // Water comes first and returns after Rock, so its two symbols must join in one group that
    // keeps the first position.
    IsomLegendFindSession session(pack, seeded(4));
    const auto legend = session.legendByCategory();
    ASSERT_EQ(legend.size(), 3u);
    EXPECT_EQ(legend[0].first, "Water");
    EXPECT_EQ(legend[0].second, (std::vector<IsomQuizSymbol>{pack.symbols[0], pack.symbols[2]}));
    EXPECT_EQ(legend[1].first, "Rock");
    EXPECT_EQ(legend[2].first, "Ground");
    // The plain category list is sorted by name, unlike the legend's groups.
    EXPECT_EQ(session.legendCategories(), (std::vector<std::string>{"Ground", "Rock", "Water"}));
}

}  // namespace
}  // namespace korvalt
