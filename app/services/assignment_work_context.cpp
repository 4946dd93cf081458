#include "services/assignment_work_context.h"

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

void AssignmentWorkContext::clear() {
    assignmentId_.reset();
    groupId_.reset();
    taskIds_.clear();
    sourcePackageId_.reset();
    role_ = kStudentWorkRole;
}

}  // namespace korvalt
