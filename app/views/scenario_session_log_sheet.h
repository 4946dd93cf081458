#pragma once

#include <functional>
#include <optional>

#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_session_log.h"
#include "app/services/app_services.h"
#include "app/services/import_kvt_at_hub.h"
#include "app/texts/ui_copy.h"
#include "app/views/screen.h"

namespace korvalt {

struct SessionLogSheetOptions {
    // The run in progress, listed first until it is archived.
    std::optional<ScenarioSessionLog> highlight;
    // Offered on the account's packages; without it those rows do nothing.
    std::function<void(KvtHubImportResult)> onContinueFromImport;
    // Asks before a Continue replaces the saved session, naming it, and runs its argument only
    // on a yes. Without it the sheet asks its own plainer question when a session is saved.
    std::function<void(std::function<void()> then)> askReplace;
    // Restores a package Continue downloaded (the hub's, aside); without it the sheet restores
    // in one step.
    RestoreKvtAtHub restore;
    // Under the field screen's top bar instead of a bottom sheet.
    bool anchorUnderToolbar = false;
};

// The session-log sheet: the runs logged here and the packages of the personal account, in the
// language of `copy` and `ui`. `done` runs once when it closes. Nothing opens when the screen is
// not shown.
void showScenarioSessionLogSheet(Screen& screen, AppServices& services, ScenarioCopy copy,
                                 UiCopy ui, SessionLogSheetOptions options,
                                 std::function<void()> done = {});

}  // namespace korvalt
