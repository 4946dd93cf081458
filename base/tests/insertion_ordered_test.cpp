#include <gtest/gtest.h>

#include <string>

#include "base/insertion_ordered_map.h"
#include "base/insertion_ordered_set.h"

namespace korvalt {
namespace {

TEST(InsertionOrderedTest, SetKeepsFirstInsertionOrderAndIgnoresRepeats) {
    InsertionOrderedSet<std::string> set{"CP05", "CP01"};
    EXPECT_TRUE(set.insert(std::string("CP03")));
    EXPECT_FALSE(set.insert(std::string("CP05")));
    EXPECT_EQ(set.items(), (std::vector<std::string>{"CP05", "CP01", "CP03"}));
    EXPECT_TRUE(set.erase(std::string("CP01")));
    EXPECT_FALSE(set.erase(std::string("CP01")));
    EXPECT_TRUE(set.insert(std::string("CP01")));  // re-added members go to the end
    EXPECT_EQ(set.items(), (std::vector<std::string>{"CP05", "CP03", "CP01"}));
    EXPECT_NE(set, (InsertionOrderedSet<std::string>{"CP01", "CP03", "CP05"}));
}

TEST(InsertionOrderedTest, MapReplacesValuesInPlace) {
    InsertionOrderedMap<std::string, std::string> map{{"r/1", "A"}, {"r", "B"}};
    map.set(std::string("r/1"), std::string("C"));
    map.set(std::string("r/2"), std::string("D"));
    ASSERT_NE(map.find(std::string("r/1")), nullptr);
    EXPECT_EQ(*map.find(std::string("r/1")), "C");
    EXPECT_EQ(map.find(std::string("x")), nullptr);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"r/1", "C"}, {"r", "B"}, {"r/2", "D"}};
    EXPECT_EQ(map.entries(), expected);
}

}  // namespace
}  // namespace korvalt
