/*
 * Latches the first refused change and copies the store's reason at that moment, so later refusals
 * in the same action change neither the flag nor the message.
 */
#include "app/services/settings_writes.h"

#include "app/texts/ui_copy.h"

namespace korvalt {

bool SettingsWrites::note(bool taken) {
    if (!taken && !refused_) {
        refused_ = true;
        why_ = store_.lastRefusal();
    }
    return taken;
}

std::optional<std::string> SettingsWrites::refusalText(HelpLang lang) const {
    if (!refused_) {
        return std::nullopt;
    }
    return UiCopy::of(lang).settingNotSaved(why_ ? why_->what : std::string(),
                                            why_ ? why_->code : 0);
}

}  // namespace korvalt
