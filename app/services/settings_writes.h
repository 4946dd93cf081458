#pragma once

#include <optional>
#include <string>

#include "base/flush_line.h"
#include "base/seams/preferences_store.h"
#include "core/models/help_lang.h"

namespace korvalt {

// The changes one action of the user makes to the preferences: whether the store took each, and
// why the first one it refused was refused, so that the action tells one message however many
// keys it writes. A change refused is one the store refused at once (on the window's thread: the
// settings file read-only, its folder not writable); one refused later, on the flush line, the
// line tells itself.
class SettingsWrites {
  public:
    explicit SettingsWrites(const PreferencesStore& store) : store_(store) {}

    // Notes a change's answer and hands it back.
    bool note(bool taken);
    bool allTaken() const { return !refused_; }
    // Why the first refusal was refused, as the store said; none when it could not say.
    const std::optional<WriteFailure>& cause() const { return why_; }
    // "Not saved: " and the cause of the first refusal, in `lang`; none when every change was
    // taken.
    std::optional<std::string> refusalText(HelpLang lang) const;

  private:
    const PreferencesStore& store_;
    bool refused_ = false;
    std::optional<WriteFailure> why_;
};

}  // namespace korvalt
