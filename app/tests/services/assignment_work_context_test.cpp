#include "services/assignment_work_context.h"

#include <gtest/gtest.h>

namespace korvalt {
namespace {

TEST(AssignmentWorkContextTest, ACopyIsRememberedUntilClearedAndASecondReplacesIt) {
    FakeClock clock;
    AssignmentWorkContext context(clock);
    EXPECT_FALSE(context.hasAssignment());
    EXPECT_EQ(context.role(), "student_work");

    context.setFromCopy("A1", "G7", "P9", "T3");
    EXPECT_TRUE(context.hasAssignment());
    EXPECT_EQ(context.assignmentId(), "A1");
    EXPECT_EQ(context.groupId(), "G7");
    EXPECT_EQ(context.sourcePackageId(), "P9");
    EXPECT_EQ(context.taskIds(), std::vector<std::string>{"T3"});

    context.setFromCopy("A2", std::nullopt, "P10", "T4");
    EXPECT_EQ(context.assignmentId(), "A2");
    EXPECT_EQ(context.groupId(), std::nullopt);
    EXPECT_EQ(context.taskIds(), std::vector<std::string>{"T4"});

    context.clear();
    EXPECT_FALSE(context.hasAssignment());
    EXPECT_EQ(context.assignmentId(), std::nullopt);
    EXPECT_TRUE(context.taskIds().empty());
    EXPECT_EQ(context.sourcePackageId(), std::nullopt);
    EXPECT_EQ(context.role(), "student_work");

    context.setFromCopy("", "G7", "P9", "T3");
    EXPECT_FALSE(context.hasAssignment());
}

}  // namespace
}  // namespace korvalt
