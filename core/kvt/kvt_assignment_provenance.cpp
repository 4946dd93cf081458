/*
 * Writes an assignment's provenance as JSON and reads it back. Empty or unset parts are left out
 * on writing and their absence reads as empty or unset again; only "assignmentId" is written even
 * when it is empty.
 */
#include "core/kvt/kvt_assignment_provenance.h"

#include "base/iso8601.h"
#include "core/kvt/kvt_json_read.h"

namespace korvalt {

Json KvtAssignmentProvenance::toJson() const {
    Json out = Json::object();
    out["assignmentId"] = assignmentId;
    if (!taskIds.empty()) {
        out["taskIds"] = taskIds;
    }
    if (groupId) {
        out["groupId"] = *groupId;
    }
    if (role) {
        out["role"] = *role;
    }
    if (sourcePackageId) {
        out["sourcePackageId"] = *sourcePackageId;
    }
    if (copiedAt) {
        out["copiedAt"] = formatIsoUtc(*copiedAt);
    }
    return out;
}

KvtAssignmentProvenance KvtAssignmentProvenance::fromJson(const Json& json, const LocalZone& zone) {
    json::requireObject(json, "an assignment provenance");
    KvtAssignmentProvenance out;
    out.assignmentId = json::optionalString(json, "assignmentId").value_or("");
    const auto taskIds = json.find("taskIds");
    // Looked up by hand instead of through a json:: reader, so a "taskIds" of another kind leaves
    // the list empty and raises no error.
    if (taskIds != json.end() && taskIds->is_array()) {
        out.taskIds.reserve(taskIds->size());
        for (const Json& id : *taskIds) {
            out.taskIds.push_back(kvtjson::textForm(id));
        }
    }
    out.groupId = json::optionalString(json, "groupId");
    out.role = json::optionalString(json, "role");
    out.sourcePackageId = json::optionalString(json, "sourcePackageId");
    // Two steps split the failures: optionalString() raises the error for a mistyped value, and
    // tryParseIsoInstant() turns unreadable text into none.
    if (const auto copiedAt = json::optionalString(json, "copiedAt")) {
        out.copiedAt = tryParseIsoInstant(*copiedAt, zone);
    }
    return out;
}

}  // namespace korvalt
