#include "app/services/assignment_work_context.h"

namespace korvalt {

void AssignmentWorkContext::setFromCopy(std::string assignmentId,
                                        std::optional<std::string> groupId,
                                        std::string sourcePackageId, std::string taskId) {
    assignmentId_ = std::move(assignmentId);
    groupId_ = std::move(groupId);
    sourcePackageId_ = std::move(sourcePackageId);
    taskIds_ = {std::move(taskId)};
    role_ = kStudentWorkRole;
}

std::optional<KvtAssignmentProvenance> AssignmentWorkContext::toProvenance() const {
    if (!hasAssignment()) {
        return std::nullopt;
    }
    return KvtAssignmentProvenance{.assignmentId = *assignmentId_,
                                   .taskIds = taskIds_,
                                   .groupId = groupId_,
                                   .role = std::string(kStudentWorkRole),
                                   .sourcePackageId = sourcePackageId_,
                                   .copiedAt = clock_->nowUtc()};
}

void AssignmentWorkContext::clear() {
    assignmentId_.reset();
    groupId_.reset();
    taskIds_.clear();
    sourcePackageId_.reset();
    role_ = kStudentWorkRole;
}

}  // namespace korvalt
