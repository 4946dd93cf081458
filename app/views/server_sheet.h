#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/services/account/api_client.h"
#include "app/services/app_services.h"
#include "app/view_models/replace_session_question.h"
#include "app/views/screen.h"
#include "core/models/help_lang.h"

namespace korvalt {

// What the field screen hands the server sheet.
struct ServerSheetActions {
    // Gets the bytes of a downloaded package, after the sheet has closed.
    std::function<void(std::string bytes)> onDownloaded;
    // The field screen's upload of the current session; it reports its own result.
    std::function<void()> uploadCurrentKvt;
    // Set when the open session holds a map: a download would replace the session, and the map
    // unless the package comes without one, so the sheet asks this first (questionBeforeDownload),
    // naming the session in the screen's language.
    std::optional<ReplaceSessionQuestion> replaceQuestion;
    // The screen's language, in which a failure over a size bound is told.
    HelpLang lang = HelpLang::en;
};

// The server sheet: base address, login by e-mail code, upload, the account's packages, log
// out. Opens under the top bar; `done` runs once when it closes. Nothing opens when the screen
// is not shown.
void showServerSheet(Screen& screen, ApiClient& client, AppServices& services,
                     ServerSheetActions actions, std::function<void()> done = {});

}  // namespace korvalt
