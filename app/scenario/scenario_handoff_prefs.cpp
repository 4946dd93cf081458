#include "app/scenario/scenario_handoff_prefs.h"

#include "app/scenario/scenario_setting_keys.h"
#include "base/errors.h"

namespace korvalt {

std::optional<ScenarioHandoff> ScenarioHandoffPrefs::load(const PreferencesStore& store) {
    const auto text = store.getString(kScenarioHandoffKey);
    if (!text) {
        return std::nullopt;
    }
    try {
        return ScenarioHandoff::fromJson(parseJson(*text));
    } catch (const KorvaltError&) {
        return std::nullopt;
    }
}

}  // namespace korvalt
