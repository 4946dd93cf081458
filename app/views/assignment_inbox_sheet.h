#pragma once

#include <functional>

#include "app/scenario/scenario_copy.h"
#include "app/services/app_services.h"
#include "app/services/import_kvt_at_hub.h"
#include "app/texts/ui_copy.h"
#include "app/views/screen.h"

namespace korvalt {

// The athlete's coach assignments: the list, one assignment with its tasks, a package submitted
// for the ticked tasks, and a task's material copied into the account and restored as the local
// session. After a restore the sheet closes and `onImported` continues it. Before a copy would
// replace the saved session, `askReplace` asks the user and runs its argument only on a yes;
// without it the copy goes ahead. `restore` restores the downloaded copy (the hub's, aside);
// without it the sheet restores in one step. `done` runs once when the sheet closes; nothing
// opens when the screen is not shown. `copy` and `ui` are the texts of the screen's language.
using AskReplaceSession = std::function<void(std::function<void()> then)>;
void showAssignmentInboxSheet(Screen& screen, AppServices& services, ScenarioCopy copy, UiCopy ui,
                              std::function<void(KvtHubImportResult)> onImported,
                              AskReplaceSession askReplace = {}, RestoreKvtAtHub restore = {},
                              std::function<void()> done = {});

}  // namespace korvalt
