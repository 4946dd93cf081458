#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/seams/preferences_store.h"
#include "core/models/scenario_progress.h"

namespace korvalt {

// The current scenario progress and the hub's text language in the preferences store.
class ScenarioPrefs {
  public:
    explicit ScenarioPrefs(PreferencesStore& store) : store_(store) {}

    // Stores the progress as one line of JSON; none removes it. False when the store did not
    // take it; most callers need not care, as the progress is saved again after the next change.
    bool saveProgress(const std::optional<ScenarioProgress>& progress);
    // None when nothing is stored or the stored text is not a readable progress; the caller then
    // starts fresh.
    std::optional<ScenarioProgress> loadProgress() const;

    // False when the store did not take it.
    bool saveHelpLangCode(std::string_view code);
    std::optional<std::string> loadHelpLangCode() const;

  private:
    PreferencesStore& store_;
};

}  // namespace korvalt
