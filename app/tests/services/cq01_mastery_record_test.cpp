/*
 * Checks the rule for mastery over a list of scores and how that list is kept in the preferences.
 * Recording loads the readable scores, adds the new one, keeps the newest five and writes them
 * back as texts with one decimal; the mastery functions then work on what is loaded.
 */
#include "app/services/cq01_mastery_record.h"

#include <gtest/gtest.h>

#include "app/services/settings_keys.h"

namespace korvalt {
namespace {

namespace keys = settings_keys;

TEST(Cq01MasteryRecordTest, MasteryNeedsThreeGoodRunsInARow) {
    struct Case {
        std::vector<double> scores;
        bool mastery;
        int remaining;
    };
    // A run is good from 90 up, and only the unbroken row at the end counts. After 95 and 92 one
    // more is needed; a final 80 or 89.9 sets the need back to 3, even after mastery. Five good
    // runs give 0, not a negative number.
    const std::vector<Case> cases{
        {{}, false, 3},
        {{95, 92}, false, 1},
        {{95, 92, 80}, false, 3},
        {{80, 90, 90, 90}, true, 0},
        {{80, 90, 90, 90, 89.9}, false, 3},
        {{100, 100, 100, 100, 100}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.scores));
        EXPECT_EQ(cq01HasMastery(c.scores), c.mastery);
        EXPECT_EQ(cq01MasteryRemaining(c.scores), c.remaining);
    }
}

TEST(Cq01MasteryRecordTest, RecordingKeepsTheNewestFiveWithOneDecimal) {
    MemoryPreferencesStore store;
    for (const double s : {80.0, 90.0, 90.0, 90.0}) {
        ASSERT_TRUE(recordCq01MasteryScore(store, s));
    }
    EXPECT_TRUE(cq01HasMastery(loadCq01MasteryScores(store)));
    recordCq01MasteryScore(store, 89.9);
    EXPECT_FALSE(cq01HasMastery(loadCq01MasteryScores(store)));
    EXPECT_EQ(cq01MasteryRemaining(loadCq01MasteryScores(store)), 3);

    recordCq01MasteryScore(store, 100);  // the sixth drops the oldest, 80
    EXPECT_EQ(store.getStringList(keys::kCq01MasteryScores),
              (std::vector<std::string>{"90.0", "90.0", "90.0", "89.9", "100.0"}));

    // Scores are held within 0 to 100, so 150 is stored as 100.0 and -5 as 0.0. With the next
    // score these three push out the three oldest, all 90.0.
    recordCq01MasteryScore(store, 150);
    recordCq01MasteryScore(store, -5);
    recordCq01MasteryScore(store, 89.95);  // one decimal: stored as 90.0 and counted as good
    EXPECT_EQ(store.getStringList(keys::kCq01MasteryScores),
              (std::vector<std::string>{"89.9", "100.0", "100.0", "0.0", "90.0"}));
    EXPECT_EQ(loadCq01MasteryScores(store), (std::vector<double>{89.9, 100, 100, 0, 90}));
}

TEST(Cq01MasteryRecordTest, TextsThatAreNoNumbersAreSkippedAndDroppedAtTheNextRecord) {
    MemoryPreferencesStore store;
    // Only "95.0" is read. "nan" is refused though many number parsers accept it, and "91.5x" is
    // refused whole instead of being read as 91.5.
    store.setStringList(keys::kCq01MasteryScores, {"abc", "95.0", "", "nan", "91.5x"});
    EXPECT_EQ(loadCq01MasteryScores(store), std::vector<double>{95});
    recordCq01MasteryScore(store, 92);
    EXPECT_EQ(store.getStringList(keys::kCq01MasteryScores),
              (std::vector<std::string>{"95.0", "92.0"}));

    // A list stored as something else reads as no scores.
    store.setString(keys::kCq01MasteryScores, "95.0");
    EXPECT_TRUE(loadCq01MasteryScores(store).empty());
}

TEST(Cq01MasteryRecordTest, TheSkipFlagIsOnlyEverSet) {
    MemoryPreferencesStore store;
    EXPECT_FALSE(loadCq01MasterySkipped(store));
    // Saving takes no value, so it can only turn the flag on; before that, the absent key reads as
    // false.
    ASSERT_TRUE(saveCq01MasterySkipped(store));
    EXPECT_TRUE(loadCq01MasterySkipped(store));
    EXPECT_EQ(store.getBool(keys::kCq01MasterySkipped), true);
}

}  // namespace
}  // namespace korvalt
