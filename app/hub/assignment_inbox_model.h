#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/insertion_ordered_set.h"
#include "base/json.h"

namespace korvalt {

// The rules of the coach assignment inbox, without a window. Server objects are read leniently:
// ids and titles in their text form, a flag only when it is the boolean true.
namespace assignment_inbox {

// A list row: the title ("—" when missing) and "due <dueAt> · <done>/<total>".
std::string rowTitle(const Json& assignment);
std::string rowSubtitle(const Json& assignment);

// The object items of "tasks" whose "status" is not "withdrawn", in the server's order.
std::vector<Json> visibleTasks(const Json& assignment);
// The ids of the visible tasks whose "required" is true, in task order: the ticks an opened
// assignment starts with.
InsertionOrderedSet<std::string> preTicked(const Json& assignment);

std::string taskId(const Json& task);
// The title, with " *" for a required task.
std::string taskTitle(const Json& task);
// The scenario hint and ".kvt" for a task with material, joined by " · "; "" with neither.
std::string taskSubtitle(const Json& task);
bool hasMaterial(const Json& task);

// Ticking appends at the end, unticking removes: the set's order is the order submitted.
void setTicked(InsertionOrderedSet<std::string>& ticks, const std::string& id, bool ticked);

// The submit button's rule.
bool canSubmit(bool loading, const InsertionOrderedSet<std::string>& ticks,
               const std::optional<std::string>& pickedPackageId, bool havePackages);

// The header's title: the open assignment's title, else the inbox's own.
std::string headerTitle(const std::optional<Json>& detail, const std::string& inboxTitle);

}  // namespace assignment_inbox

}  // namespace korvalt
