#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/view_models/replace_session_question.h"
#include "core/models/memorial_place.h"

namespace korvalt {

class ApiClient;

// What the export, upload and memorial commands ask of the window. Every label is in the
// screen's language already; server and user texts among them are shown as plain text.

// The server sheet over the screen's own client.
struct ServerSheetRequest {
    ApiClient* client = nullptr;
    // Set when a session with a map is open: a download would replace the session, and the map
    // unless the package comes without one, so the sheet asks this first.
    std::optional<ReplaceSessionQuestion> replaceQuestion;
    // Gets the bytes of a downloaded package, after the sheet has closed.
    std::function<void(std::string bytes)> onDownloaded;
    // The screen's upload of the current session; it reports its own result.
    std::function<void()> uploadCurrent;
};

// The memorial picker; an empty title lets the sheet use its own.
struct MemorialPickerRequest {
    std::vector<MemorialPlace> places;
    bool russian = false;
    std::string title;
};

// One-line text dialog of the Radius command; answers the trimmed text, none for Cancel.
struct NumberPrompt {
    std::string title;
    std::string initial;
    std::string cancelLabel;
    std::string okLabel;
};

// A question with a cancelling and a confirming button; a dismissal answers no.
struct ConfirmDialog {
    std::string title;
    std::string text;
    std::string cancelLabel;
    std::string confirmLabel;
};

// A titled list of options; answers the index chosen, none when dismissed.
struct OptionListRequest {
    std::string title;
    std::vector<std::string> options;
};

// The three rows of the GPS fit sheet.
enum class GpsFitChoice { autofit, reset, exitFit };
struct GpsFitSheet {
    std::string autofitLabel;
    std::string resetLabel;
    std::string exitLabel;
};

}  // namespace korvalt
