/*
 * Keeps the scenario progress and the help language code under separate keys of one preferences
 * store, with the progress turned into JSON text and back.
 */
#include "app/scenario/scenario_prefs.h"

#include "app/scenario/scenario_setting_keys.h"
#include "base/errors.h"

namespace korvalt {

bool ScenarioPrefs::saveProgress(const std::optional<ScenarioProgress>& progress) {
    if (!progress) {
        return store_.remove(kScenarioProgressKey);
    }
    return store_.setString(kScenarioProgressKey, dumpJsonLine(progress->toJson()));
}

std::optional<ScenarioProgress> ScenarioPrefs::loadProgress() const {
    const auto text = store_.getString(kScenarioProgressKey);
    if (!text) {
        return std::nullopt;
    }
    // A KorvaltError from the parser and one from fromJson end the same way, as no progress;
    // exceptions of other types still reach the caller.
    try {
        return ScenarioProgress::fromJson(parseJson(*text));
    } catch (const KorvaltError&) {
        return std::nullopt;
    }
}

bool ScenarioPrefs::saveHelpLangCode(std::string_view code) {
    return store_.setString(kScenarioHelpLangKey, code);
}

std::optional<std::string> ScenarioPrefs::loadHelpLangCode() const {
    return store_.getString(kScenarioHelpLangKey);
}

}  // namespace korvalt
