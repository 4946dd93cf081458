#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// An erase moves the later entries up: each key must still find its own value, and a key set
// again after its erase goes to the end.
TEST(InsertionOrderedTest, MapFindsEveryKeyAfterAnErase) {
    InsertionOrderedMap<std::string, int> map{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
    EXPECT_TRUE(map.erase(std::string_view("b")));
    EXPECT_FALSE(map.erase(std::string_view("b")));
    ASSERT_NE(map.find("c"), nullptr);
    EXPECT_EQ(*map.find("c"), 3);
    ASSERT_NE(map.find("d"), nullptr);
    EXPECT_EQ(*map.find("d"), 4);
    map.set(std::string("d"), 40);
    map.set(std::string("b"), 20);
    const std::vector<std::pair<std::string, int>> expected{
        {"a", 1}, {"c", 3}, {"d", 40}, {"b", 20}};
    EXPECT_EQ(map.entries(), expected);
    // Equal by entries and order alone, however each was built.
    EXPECT_EQ(map,
              (InsertionOrderedMap<std::string, int>{{"a", 1}, {"c", 3}, {"d", 40}, {"b", 20}}));
}

}  // namespace
}  // namespace korvalt
