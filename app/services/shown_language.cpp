/*
 * Keeps one language and one hook for the whole process. A different language is stored before the
 * hook runs, so a hook that calls shownLanguage() reads the new value; setting the same language
 * again does nothing.
 */
#include "app/services/shown_language.h"

#include <utility>

namespace korvalt {

namespace {

HelpLang& shownNow() {
    static HelpLang lang = HelpLang::en;
    return lang;
}

std::function<void(HelpLang)>& shownHook() {
    static std::function<void(HelpLang)> hook;
    return hook;
}

}  // namespace

HelpLang shownLanguage() {
    return shownNow();
}

void setShownLanguage(HelpLang lang) {
    if (shownNow() == lang) {
        return;
    }
    shownNow() = lang;
    if (shownHook()) {
        shownHook()(lang);
    }
}

void setShownLanguageHook(std::function<void(HelpLang)> hook) {
    shownHook() = std::move(hook);
    if (shownHook()) {
        shownHook()(shownNow());
    }
}

}  // namespace korvalt
