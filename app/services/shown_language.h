#pragma once

#include <functional>

#include "core/models/help_lang.h"

namespace korvalt {

// The language of the screen the user sees, the top one's: the file dialogs' titles and the
// toolkit's own texts (a file dialog's buttons and labels, the standard buttons) follow it. The
// screens set it as it changes (Screen::languageChanged); English until one does. On the
// window's thread only.
HelpLang shownLanguage();
// Sets it; a change runs the hook.
void setShownLanguage(HelpLang lang);
// What a change of the shown language runs from now on (the program's: the toolkit's own
// translation installed or removed, KorvaltApp::applyTo), run at once for the language shown
// now; empty for nothing.
void setShownLanguageHook(std::function<void(HelpLang)> hook);

}  // namespace korvalt
