/*
 * Checks the memory of which assignment task was copied and the provenance record made from it.
 * setFromCopy fills the state, a second call replaces it whole, and clear empties it; toProvenance
 * reads that state and the clock each time it is called. An empty assignment id counts as no
 * assignment, both for hasAssignment and for the record.
 */
#include "app/services/assignment_work_context.h"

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

    // The missing group must erase G7; keeping it would tie A2 to the group of the earlier copy.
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

TEST(AssignmentWorkContextTest, ProvenanceNamesTheCopiedTaskAndIsStampedWhenTaken) {
    using namespace std::chrono_literals;
    FakeClock clock(instantFromEpochMicros(1'714'557'600'000'000));  // 2024-05-01T10:00:00Z
    AssignmentWorkContext context(clock);
    EXPECT_EQ(context.toProvenance(), std::nullopt);

    context.setFromCopy("A1", "G7", "P9", "T3");
    const auto first = context.toProvenance();
    // Time moves between two records of the same copy, which shows that the stamp is taken in
    // toProvenance and not in setFromCopy.
    clock.advance(1min);
    const auto second = context.toProvenance();
    ASSERT_TRUE(first && second);
    // Compared as one line of text, which fixes the key order and the three decimals of the time.
    // The two literals join into one string.
    EXPECT_EQ(dumpJsonLine(first->toJson()),
              R"({"assignmentId":"A1","taskIds":["T3"],"groupId":"G7","role":"student_work",)"
              R"("sourcePackageId":"P9","copiedAt":"2024-05-01T10:00:00.000Z"})");
    EXPECT_EQ(second->copiedAt, *first->copiedAt + 1min);
    // With the time made equal, one comparison covers all the other fields.
    KvtAssignmentProvenance sameButTime = *second;
    sameButTime.copiedAt = first->copiedAt;
    EXPECT_EQ(sameButTime, *first);

    context.setFromCopy("A2", std::nullopt, "P10", "T4");
    const auto noGroup = context.toProvenance();
    ASSERT_TRUE(noGroup);
    EXPECT_EQ(noGroup->groupId, std::nullopt);
    EXPECT_EQ(noGroup->taskIds, std::vector<std::string>{"T4"});

    context.clear();
    EXPECT_EQ(context.toProvenance(), std::nullopt);
    context.setFromCopy("", "G7", "P9", "T3");
    EXPECT_EQ(context.toProvenance(), std::nullopt);
}

}  // namespace
}  // namespace korvalt
