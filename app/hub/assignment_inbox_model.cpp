/*
 * Turns the server's assignment and task objects into the texts, ticks and button state of an
 * inbox. The functions keep no state: each works from its arguments alone, and only setTicked
 * changes one, the caller's set. Filtering happens in visibleTasks, and preTicked builds on it, so
 * a withdrawn task is never ticked at the start. Missing fields become placeholders, not errors.
 */
#include "app/hub/assignment_inbox_model.h"

#include "app/hub/server_json_text.h"

namespace korvalt::assignment_inbox {

namespace {

// Tries the value as a count first, then as text, and falls back to "0".
std::string countText(const Json& completion, const char* key) {
    if (auto n = serverJsonCount(completion, key)) {
        return std::to_string(*n);
    }
    return serverJsonField(completion, key).value_or("0");
}

}  // namespace

std::string rowTitle(const Json& assignment) {
    return serverJsonField(assignment, "title").value_or("—");
}

std::string rowSubtitle(const Json& assignment) {
    // Stays an empty object when the assignment has no "completion", so both counts fall back and
    // the row ends in "0/0".
    Json completion = Json::object();
    if (assignment.is_object()) {
        if (const auto it = assignment.find("completion"); it != assignment.end()) {
            completion = *it;
        }
    }
    return "due " + serverJsonField(assignment, "dueAt").value_or("—") + " · " +
           countText(completion, "requiredDone") + "/" + countText(completion, "requiredTotal");
}

std::vector<Json> visibleTasks(const Json& assignment) {
    std::vector<Json> tasks;
    if (!assignment.is_object()) {
        return tasks;
    }
    const auto it = assignment.find("tasks");
    if (it == assignment.end() || !it->is_array()) {
        return tasks;
    }
    for (const Json& task : *it) {
        // A task without a status is kept: an empty optional differs from "withdrawn".
        if (task.is_object() &&
            serverJsonField(task, "status") != std::optional<std::string>("withdrawn")) {
            tasks.push_back(task);
        }
    }
    return tasks;
}

InsertionOrderedSet<std::string> preTicked(const Json& assignment) {
    InsertionOrderedSet<std::string> ticks;
    for (const Json& task : visibleTasks(assignment)) {
        if (serverJsonIsTrue(task, "required")) {
            ticks.insert(taskId(task));
        }
    }
    return ticks;
}

std::string taskId(const Json& task) {
    return serverJsonField(task, "id").value_or("");
}

std::string taskTitle(const Json& task) {
    return serverJsonField(task, "title").value_or("") +
           (serverJsonIsTrue(task, "required") ? " *" : "");
}

bool hasMaterial(const Json& task) {
    return serverJsonIsTrue(task, "hasMaterial");
}

std::string taskSubtitle(const Json& task) {
    std::string text = serverJsonField(task, "scenarioIdHint").value_or("");
    if (hasMaterial(task)) {
        // The std::string makes this a concatenation, as two plain literals can't be added. A hint
        // "S1" gives "S1 · .kvt", no hint just ".kvt".
        text += (text.empty() ? "" : " · ") + std::string(".kvt");
    }
    return text;
}

void setTicked(InsertionOrderedSet<std::string>& ticks, const std::string& id, bool ticked) {
    if (ticked) {
        ticks.insert(id);
    } else {
        ticks.erase(id);
    }
}

bool canSubmit(bool loading, const InsertionOrderedSet<std::string>& ticks,
               const std::optional<std::string>& pickedPackageId, bool havePackages) {
    // Without a picked package, having packages at all is enough; an empty tick set always blocks.
    return !loading && !ticks.empty() && (pickedPackageId.has_value() || havePackages);
}

std::string headerTitle(const std::optional<Json>& detail, const std::string& inboxTitle) {
    if (detail) {
        // An open assignment without a title also falls through to the inbox's own.
        if (auto title = serverJsonField(*detail, "title")) {
            return *title;
        }
    }
    return inboxTitle;
}

}  // namespace korvalt::assignment_inbox
