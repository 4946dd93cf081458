#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/seams/clock.h"
#include "core/kvt/kvt_assignment_provenance.h"

namespace korvalt {

// Which coach assignment the current work belongs to, for the rest of the program's run: set
// when the athlete copies a coach's task and opens it, cleared when the coach mode is switched
// off. Not stored on disk. The application holds the one instance and hands it to its users.
class AssignmentWorkContext {
  public:
    static constexpr const char* kStudentWorkRole = "student_work";

    explicit AssignmentWorkContext(const Clock& clock) : clock_(&clock) {}

    // Replaces whatever an earlier copy set.
    void setFromCopy(std::string assignmentId, std::optional<std::string> groupId,
                     std::string sourcePackageId, std::string taskId);
    // Back to no assignment.
    void clear();

    const std::optional<std::string>& assignmentId() const { return assignmentId_; }
    const std::optional<std::string>& groupId() const { return groupId_; }
    const std::vector<std::string>& taskIds() const { return taskIds_; }
    const std::optional<std::string>& sourcePackageId() const { return sourcePackageId_; }
    const std::string& role() const { return role_; }

    // True when an assignment id is set and not empty: only then do snapshots name it.
    bool hasAssignment() const { return assignmentId_ && !assignmentId_->empty(); }

    // The origin a snapshot records for the current work, stamped with the clock's current
    // time; none without an assignment.
    std::optional<KvtAssignmentProvenance> toProvenance() const;

  private:
    const Clock* clock_;
    std::optional<std::string> assignmentId_;
    std::optional<std::string> groupId_;
    std::vector<std::string> taskIds_;
    std::optional<std::string> sourcePackageId_;
    std::string role_ = kStudentWorkRole;
};

}  // namespace korvalt
