/*
 * Checks the functions that turn an assignment's JSON into inbox rows, task lines and pre-ticked
 * tasks, and the rule for submitting. The fields may be missing or have the wrong type, and the
 * cases pin what is shown then.
 */
#include "app/hub/assignment_inbox_model.h"

#include <gtest/gtest.h>

namespace korvalt {
namespace {

using namespace assignment_inbox;

// The tests index the filtered list, so order matters: A, B, 3 and C remain, while the withdrawn W
// and the plain string drop out. B and C carry the text "true" where a boolean is expected.
const Json kAssignment = {
    {"id", 7},
    {"title", "Night"},
    {"tasks",
     Json::array(
         {{{"id", "A"}, {"title", "Alpha"}, {"required", true}},
          {{"id", "W"}, {"required", true}, {"status", "withdrawn"}},
          {{"id", "B"}, {"required", "true"}, {"scenarioIdHint", "S05"}, {"hasMaterial", true}},
          "not a task",
          {{"id", 3}, {"hasMaterial", true}},
          {{"id", "C"}, {"scenarioIdHint", "S07"}, {"hasMaterial", "true"}}})}};

TEST(AssignmentInboxModelTest, VisibleTasksAndPreTicks) {
    std::vector<std::string> ids;
    for (const Json& t : visibleTasks(kAssignment)) {
        ids.push_back(taskId(t));
    }
    // The numeric id 3 comes back as text.
    EXPECT_EQ(ids, (std::vector<std::string>{"A", "B", "3", "C"}));
    // Only the boolean true pre-ticks; a withdrawn required task is not there to tick.
    EXPECT_EQ(preTicked(kAssignment).items(), std::vector<std::string>{"A"});
    EXPECT_TRUE(visibleTasks(Json{{"tasks", "x"}}).empty());
}

TEST(AssignmentInboxModelTest, TitlesAndSubtitles) {
    const auto tasks = visibleTasks(kAssignment);
    EXPECT_EQ(taskTitle(tasks[0]), "Alpha *");
    EXPECT_EQ(taskSubtitle(tasks[0]), "");
    EXPECT_EQ(taskSubtitle(tasks[1]), "S05 · .kvt");
    EXPECT_EQ(taskSubtitle(tasks[2]), ".kvt");
    // C's `hasMaterial` is text, not a boolean, so no ".kvt" is added.
    EXPECT_EQ(taskSubtitle(tasks[3]), "S07");

    EXPECT_EQ(rowTitle(Json{{"id", "x"}}), "—");
    EXPECT_EQ(rowSubtitle(Json{{"id", "x"}}), "due — · 0/0");
    // The total of 3.0 is printed without decimals.
    EXPECT_EQ(rowSubtitle(Json{{"dueAt", "2026-12-20"},
                               {"completion", {{"requiredDone", 1}, {"requiredTotal", 3.0}}}}),
              "due 2026-12-20 · 1/3");
    EXPECT_EQ(headerTitle(std::nullopt, "Assignments"), "Assignments");
    EXPECT_EQ(headerTitle(Json{{"id", 1}}, "Assignments"), "Assignments");
    EXPECT_EQ(headerTitle(kAssignment, "Assignments"), "Night");
}

TEST(AssignmentInboxModelTest, TickOrderAndSubmitRule) {
    InsertionOrderedSet<std::string> ticks = preTicked(Json{
        {"tasks", Json::array({{{"id", "A"}, {"required", true}}, {{"id", "B"}}, {{"id", "C"}}})}});
    setTicked(ticks, "C", true);
    setTicked(ticks, "B", true);
    // Ticks keep the order in which they were made, not the order of the tasks.
    EXPECT_EQ(ticks.items(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_TRUE(canSubmit(false, ticks, std::nullopt, true));
    EXPECT_TRUE(canSubmit(false, ticks, std::string("P1"), false));
    // A true first argument blocks submitting even when both other conditions hold; otherwise
    // either the string or the final flag is enough.
    EXPECT_FALSE(canSubmit(true, ticks, std::string("P1"), true));
    EXPECT_FALSE(canSubmit(false, ticks, std::nullopt, false));
    for (const char* id : {"A", "B", "C"}) {
        setTicked(ticks, id, false);
    }
    // With no ticks left, nothing else can allow it.
    EXPECT_FALSE(canSubmit(false, ticks, std::string("P1"), true));
}

}  // namespace
}  // namespace korvalt
