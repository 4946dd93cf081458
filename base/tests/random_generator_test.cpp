#include "base/seams/random_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "base/errors.h"

namespace korvalt {
namespace {

TEST(RandomGeneratorTest, SeededGeneratorsRepeatAndStayInRange) {
    SeededRandomGenerator a(11), b(11);
    int lowSeen = 0;
    int highSeen = 0;
    for (int i = 0; i < 2000; ++i) {
        const auto x = a.uniformInt(-2, 3);
        EXPECT_EQ(x, b.uniformInt(-2, 3));
        ASSERT_GE(x, -2);
        ASSERT_LE(x, 3);
        lowSeen += x == -2;
        highSeen += x == 3;
        const double r = a.uniformReal();
        EXPECT_EQ(r, b.uniformReal());
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    EXPECT_GT(lowSeen, 0);
    EXPECT_GT(highSeen, 0);
    EXPECT_EQ(a.uniformInt(5, 5), 5);
    EXPECT_THROW(a.uniformInt(2, 1), ArgumentError);
}

TEST(RandomGeneratorTest, UnseededGeneratorsDiffer) {
    SeededRandomGenerator a, b;
    std::vector<std::int64_t> xs, ys;
    for (int i = 0; i < 8; ++i) {
        xs.push_back(a.uniformInt(0, 1'000'000'000));
        ys.push_back(b.uniformInt(0, 1'000'000'000));
    }
    EXPECT_NE(xs, ys);
}

TEST(RandomGeneratorTest, ShuffleIsAPermutationDrivenFromTheBack) {
    SeededRandomGenerator random(3);
    std::vector<int> items(20);
    std::iota(items.begin(), items.end(), 0);
    random.shuffle(items);
    std::vector<int> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(sorted, expected);

    // Draws j = 0 then j = 0: swap items 2 and 0, then items 1 and 0.
    ScriptedRandomGenerator scripted({0, 0});
    std::vector<char> abc{'a', 'b', 'c'};
    scripted.shuffle(abc);
    EXPECT_EQ(abc, (std::vector<char>{'b', 'c', 'a'}));
    EXPECT_EQ(scripted.intDraws(), 2u);
}

TEST(RandomGeneratorTest, ScriptsCycleAndRefuseDrawsOutsideTheRange) {
    ScriptedRandomGenerator scripted({1, 0}, {0.25});
    EXPECT_TRUE(scripted.coin());
    EXPECT_FALSE(scripted.coin());
    EXPECT_TRUE(scripted.coin());
    EXPECT_EQ(scripted.uniformReal(), 0.25);
    EXPECT_EQ(scripted.uniformReal(), 0.25);
    EXPECT_THROW(scripted.uniformInt(2, 9), ArgumentError);  // scripted 0

    ScriptedRandomGenerator empty({});
    EXPECT_EQ(empty.uniformInt(4, 9), 4);
    EXPECT_EQ(empty.uniformReal(), 0.0);
    EXPECT_THROW(ScriptedRandomGenerator({}, {1.0}).uniformReal(), ArgumentError);
}

}  // namespace
}  // namespace korvalt
