#pragma once

#include <functional>

#include "app/scenario/scenario_copy.h"
#include "app/services/app_services.h"
#include "app/views/screen.h"

namespace korvalt {

// The sprint homework sheet: the active sprint's progress and the slots due now, each of which
// can be skipped with a reason, moved to another day of the sprint or given other cubes. It loads
// when it opens, on Refresh and after each change. `done` runs once when it closes; nothing opens
// when the screen is not shown.
void showSprintHomeworkSheet(Screen& screen, AppServices& services, ScenarioCopy copy,
                             std::function<void()> done = {});

}  // namespace korvalt
