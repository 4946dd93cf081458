#pragma once

#include <optional>

#include "app/scenario/scenario_handoff.h"
#include "base/seams/preferences_store.h"

namespace korvalt {

// The hand-off record in the preferences store. This build only reads it: the mobile build
// writes it when it passes a run over.
class ScenarioHandoffPrefs {
  public:
    // None when nothing is stored or the stored text is not a readable record.
    static std::optional<ScenarioHandoff> load(const PreferencesStore& store);
};

}  // namespace korvalt
