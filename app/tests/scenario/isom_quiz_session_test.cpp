/*
 * Covers a symbol quiz with two modes that share one score. In multiple choice, a right answer
 * takes the symbol off the queue and a miss sends it back; in matching, a batch of up to four
 * symbols is paired with names and then submitted as a whole. Both modes count errors and filled
 * symbols, from which the error percentage and the accuracy follow. The matching tests call start,
 * then refreshMatchNames for the language, then pairMatch and submitMatch. Fixed seeds make the
 * shuffles repeatable, and some tests loop over many seeds so that they do not rest on one lucky
 * order.
 */
#include "app/scenario/isom_quiz_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/tests/scenario/isom_test_pack.h"

namespace korvalt {
namespace {

using isomtest::makeIsomPack;
using isomtest::seeded;

IsomQuizSymbol sym(std::string code, std::string nameEn, std::string category = "A") {
    // Braced initialisers run from left to right, so nameEn is copied into the Russian name before
    // it is moved from. Swapping the two fields would break that.
    return {std::move(code), "ru-" + nameEn, std::move(nameEn), std::move(category)};
}

// Pairs every batch symbol with its own English name.
void pairAllRight(IsomQuizSession& quiz) {
    // Pairing leaves the batch itself unchanged, so it can be walked meanwhile. The pairs are
    // checked only when submitMatch is called.
    for (const IsomQuizSymbol& s : quiz.matchBatch()) {
        quiz.pairMatch(s.code, s.nameEn);
    }
}

TEST(IsomQuizSessionTest, AnEmptyPackIsRunningAndDoneAtOnce) {
    for (const IsomQuizMode mode : {IsomQuizMode::mcq, IsomQuizMode::matching}) {
        IsomQuizSession quiz(mode, IsomQuizPack{}, seeded(1));
        EXPECT_FALSE(quiz.running());
        quiz.start();
        EXPECT_TRUE(quiz.running());
        EXPECT_TRUE(quiz.done());
        // With no answers there is nothing to divide by, and both figures are 0; the accuracy is
        // not 100 minus the error percentage here.
        EXPECT_EQ(quiz.errorPct(), 0.0);
        EXPECT_EQ(quiz.accuracyScore(), 0.0);
        EXPECT_FALSE(quiz.current().has_value());
    }
}

TEST(IsomQuizSessionTest, ThreeErrorsAndNineKnownScoreTwentyFiveAndSeventyFive) {
    IsomQuizSession quiz(IsomQuizMode::mcq, makeIsomPack(9), seeded(2));
    quiz.start();
    // A wrong name, "don't know" and a name in the other language count as one error each.
    EXPECT_FALSE(quiz.answerKnow("no such name", false));
    quiz.answerDontKnow();
    EXPECT_FALSE(quiz.answerKnow(quiz.current()->nameRu, false));  // the Russian name in English
    while (!quiz.done()) {
        ASSERT_TRUE(quiz.answerKnow(quiz.current()->nameEn, false));
    }
    EXPECT_EQ(quiz.errors(), 3);
    EXPECT_EQ(quiz.filled(), 9);
    // Errors are measured against all answers: 3 / (3 + 9) is 25 percent.
    EXPECT_DOUBLE_EQ(quiz.errorPct(), 25.0);
    EXPECT_DOUBLE_EQ(quiz.accuracyScore(), 75.0);
    EXPECT_FALSE(quiz.current().has_value());
    EXPECT_TRUE(quiz.queue().empty());
    // A finished run takes no more answers.
    quiz.answerDontKnow();
    EXPECT_EQ(quiz.errors(), 3);
}

TEST(IsomQuizSessionTest, AMissedSymbolIsNeverAskedTwiceInARow) {
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        IsomQuizSession quiz(IsomQuizMode::mcq, makeIsomPack(5), seeded(seed));
        quiz.start();
        // Ten misses on five symbols bring earlier ones round again, so symbols that were already
        // sent back are tested as well.
        for (int i = 0; i < 10; ++i) {
            const std::string before = quiz.current()->code;
            quiz.answerDontKnow();
            ASSERT_NE(quiz.current()->code, before);
            // The missed symbol returns to the queue, so its length does not shrink.
            ASSERT_EQ(quiz.queue().size(), 5u);
        }
    }
}

TEST(IsomQuizSessionTest, AOneSymbolPackOffersOnlyItsNameAndKeepsItAfterAMiss) {
    IsomQuizSession quiz(IsomQuizMode::mcq, IsomQuizPack{{sym("101", "Cliff")}}, seeded(3));
    quiz.start();
    // With no other names to draw on, the list is shorter than the usual four choices.
    EXPECT_EQ(quiz.shuffledChoicesForCurrent(false), std::vector<std::string>{"Cliff"});
    EXPECT_EQ(quiz.shuffledChoicesForCurrent(true), std::vector<std::string>{"ru-Cliff"});
    EXPECT_FALSE(quiz.answerKnow("Pit", false));
    EXPECT_EQ(quiz.errors(), 1);
    // A lone symbol has nothing to go behind, so it is asked again at once.
    EXPECT_EQ(quiz.current()->code, "101");
    EXPECT_FALSE(quiz.done());
    EXPECT_TRUE(quiz.answerKnow("Cliff", false));
    EXPECT_TRUE(quiz.done());
}

TEST(IsomQuizSessionTest, WrongChoicesComeFromTheSameCategoryFirstThenFromOthers) {
    // "A" has two symbols (one other name each), "B" has five.
    IsomQuizPack pack{{sym("1", "a1", "A"), sym("2", "a2", "A"), sym("3", "b1", "B"),
                       sym("4", "b2", "B"), sym("5", "b3", "B"), sym("6", "b4", "B"),
                       sym("7", "b5", "B")}};
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        IsomQuizSession quiz(IsomQuizMode::mcq, pack, seeded(seed));
        quiz.start();
        while (!quiz.done()) {
            const IsomQuizSymbol current = *quiz.current();
            const std::vector<std::string> choices = quiz.shuffledChoicesForCurrent(false);
            // The right name plus three wrong ones. For a symbol of "A" that is one wrong name
            // from "A" and two from "B"; for "B" it is three of the four others in "B".
            ASSERT_EQ(choices.size(), 4u);
            EXPECT_EQ(std::count(choices.begin(), choices.end(), current.nameEn), 1);
            int sameCategory = 0;
            for (const std::string& name : choices) {
                // The first letter of a name repeats its category, which lets the name alone show
                // where a choice came from.
                if (name != current.nameEn && name[0] == current.nameEn[0]) {
                    ++sameCategory;
                }
            }
            // Everything its own category offers, up to three.
            EXPECT_EQ(sameCategory, current.category == "A" ? 1 : 3);
            // The same list until the question changes.
            EXPECT_EQ(quiz.shuffledChoicesForCurrent(false), choices);
            ASSERT_TRUE(quiz.answerKnow(current.nameEn, false));
        }
    }
}

TEST(IsomQuizSessionTest, ASharedNameIsOfferedOnce) {
    IsomQuizPack pack{{sym("1", "Cliff"), sym("2", "Cliff"), sym("3", "Pit"), sym("4", "Knoll")}};
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        IsomQuizSession quiz(IsomQuizMode::mcq, pack, seeded(seed));
        quiz.start();
        std::vector<std::string> choices = quiz.shuffledChoicesForCurrent(false);
        std::sort(choices.begin(), choices.end());
        // Four symbols carry three distinct names, so three choices are offered. The result is the
        // same whichever symbol is asked.
        EXPECT_EQ(choices, (std::vector<std::string>{"Cliff", "Knoll", "Pit"}));
    }
}

TEST(IsomQuizSessionTest, MatchingDealsBatchesOfFourAndRechecksWrongPairs) {
    // Six symbols make one batch of four and a last one of two.
    IsomQuizSession quiz(IsomQuizMode::matching, makeIsomPack(6), seeded(4));
    quiz.start();
    quiz.refreshMatchNames(false);
    ASSERT_EQ(quiz.matchBatch().size(), 4u);
    EXPECT_EQ(quiz.current(), quiz.matchBatch().front());
    std::vector<std::string> names = quiz.matchNames();
    std::sort(names.begin(), names.end());
    std::vector<std::string> batchNames;
    for (const IsomQuizSymbol& s : quiz.matchBatch()) {
        batchNames.push_back(s.nameEn);
    }
    std::sort(batchNames.begin(), batchNames.end());
    // Both lists are sorted first because the names are shuffled apart from the symbols.
    EXPECT_EQ(names, batchNames);

    // Three of four paired: not a full set, refused without counting.
    const auto batch = quiz.matchBatch();
    // The batch was copied, so its entries can still be named after submitMatch has changed the
    // quiz's own batch.
    quiz.pairMatch(batch[0].code, batch[0].nameEn);
    quiz.pairMatch(batch[1].code, batch[2].nameEn);
    quiz.pairMatch(batch[2].code, batch[1].nameEn);
    EXPECT_FALSE(quiz.submitMatch(false));
    EXPECT_EQ(quiz.errors(), 0);

    // Two swapped names: both count, only they stay, with their pairs still shown.
    quiz.pairMatch(batch[3].code, batch[3].nameEn);
    EXPECT_FALSE(quiz.submitMatch(false));
    EXPECT_EQ(quiz.errors(), 2);
    EXPECT_EQ(quiz.filled(), 2);
    // The two right pairs have left and no new symbols are dealt until the rest is solved.
    EXPECT_EQ(quiz.matchBatch(), (std::vector<IsomQuizSymbol>{batch[1], batch[2]}));
    EXPECT_EQ(quiz.pairedName(batch[1].code), batch[2].nameEn);
    EXPECT_FALSE(quiz.pairedName(batch[0].code).has_value());
    EXPECT_EQ(quiz.matchNames().size(), 2u);

    // Checking again with the wrong pairs left in place counts them again.
    EXPECT_FALSE(quiz.submitMatch(false));
    EXPECT_EQ(quiz.errors(), 4);

    // Giving a symbol its right name also takes that name from the symbol that held it wrongly, so
    // the swap undoes itself.
    pairAllRight(quiz);
    EXPECT_TRUE(quiz.submitMatch(false));
    // Solving the batch deals the last two symbols with their names and no pairs, without another
    // call to refreshMatchNames.
    ASSERT_EQ(quiz.matchBatch().size(), 2u);
    EXPECT_EQ(quiz.matchNames().size(), 2u);
    EXPECT_TRUE(quiz.matchPairs().empty());
    pairAllRight(quiz);
    EXPECT_TRUE(quiz.submitMatch(false));
    EXPECT_TRUE(quiz.done());
    EXPECT_EQ(quiz.filled(), 6);
    // Six filled and four errors: 6 / 10 gives 60.
    EXPECT_DOUBLE_EQ(quiz.accuracyScore(), 60.0);
}

TEST(IsomQuizSessionTest, PairingANameAlreadyGivenMovesIt) {
    IsomQuizSession quiz(IsomQuizMode::matching, makeIsomPack(4), seeded(5));
    quiz.start();
    quiz.refreshMatchNames(false);
    const auto batch = quiz.matchBatch();
    quiz.selectMatchSymbol(batch[0].code);
    EXPECT_EQ(quiz.selectedMatchCode(), batch[0].code);
    quiz.pairMatch(batch[0].code, batch[0].nameEn);
    // Making a pair also drops the selection.
    EXPECT_FALSE(quiz.selectedMatchCode().has_value());
    // The batch holds this name once, so the second symbol takes it and the first is left without
    // a pair.
    quiz.pairMatch(batch[1].code, batch[0].nameEn);
    EXPECT_FALSE(quiz.pairedName(batch[0].code).has_value());
    EXPECT_EQ(quiz.pairedName(batch[1].code), batch[0].nameEn);
    // A code paired again keeps one pair.
    quiz.pairMatch(batch[1].code, batch[1].nameEn);
    EXPECT_EQ(quiz.matchPairs(), (std::vector<IsomMatchPair>{{batch[1].code, batch[1].nameEn}}));
    // Codes outside the batch, and multiple-choice answers, are refused.
    quiz.pairMatch("nope", batch[2].nameEn);
    quiz.selectMatchSymbol("nope");
    EXPECT_EQ(quiz.matchPairs().size(), 1u);
    EXPECT_FALSE(quiz.selectedMatchCode().has_value());
    // The name is right for a symbol in the batch, but the quiz is in matching mode.
    EXPECT_FALSE(quiz.answerKnow(batch[0].nameEn, false));
}

TEST(IsomQuizSessionTest, SymbolsThatShareANameCanBothBePairedWithIt) {
    const IsomQuizPack pack{
        {sym("1", "Cliff"), sym("2", "Cliff"), sym("3", "Pit"), sym("4", "Knoll")}};
    IsomQuizSession quiz(IsomQuizMode::matching, pack, seeded(6));
    quiz.start();
    quiz.refreshMatchNames(false);
    // The batch offers "Cliff" twice, so two pairs may hold it at the same time.
    quiz.pairMatch("1", "Cliff");
    quiz.pairMatch("2", "Cliff");
    quiz.pairMatch("3", "Pit");
    EXPECT_EQ(quiz.pairedName("1"), "Cliff");
    EXPECT_EQ(quiz.pairedName("2"), "Cliff");
    // A third "Cliff" takes it only from the oldest pair.
    quiz.pairMatch("4", "Cliff");
    EXPECT_FALSE(quiz.pairedName("1").has_value());
    EXPECT_EQ(quiz.pairedName("2"), "Cliff");
    // Moving symbol 4 to its own name frees one "Cliff", so symbol 1 can take it back without
    // robbing symbol 2.
    quiz.pairMatch("4", "Knoll");
    quiz.pairMatch("1", "Cliff");
    EXPECT_TRUE(quiz.submitMatch(false));
    EXPECT_TRUE(quiz.done());
    EXPECT_EQ(quiz.errors(), 0);
    EXPECT_EQ(quiz.filled(), 4);
}

TEST(IsomQuizSessionTest, StopEndsARunningQuiz) {
    IsomQuizSession quiz(IsomQuizMode::mcq, makeIsomPack(3), seeded(7));
    quiz.stop();
    // Stopping a quiz that has not started does not make it done, and it can still be started
    // afterwards.
    EXPECT_FALSE(quiz.done());
    quiz.start();
    quiz.stop();
    EXPECT_TRUE(quiz.done());
    // The question stays readable after stop, but its right answer is refused and fills nothing.
    EXPECT_FALSE(quiz.answerKnow(quiz.current()->nameEn, false));
    EXPECT_EQ(quiz.filled(), 0);
}

}  // namespace
}  // namespace korvalt
