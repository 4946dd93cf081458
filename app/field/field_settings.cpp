// The top bar's Settings and Export cell. Settings opens the sheet that belongs to the stage,
// applies its result to the screen at once and then stores each value. A refused store does not
// stop the others, nor the session save and the transform rebuild that follow: the user hears
// once which preference was not kept, and the applied values stay for this screen.

#include <chrono>
#include <cstdio>
#include <iostream>

#include "app/field/field_controller.h"
#include "app/scenario/memory_recall_prefs.h"
#include "app/services/baseline_pace_prefs.h"
#include "app/services/compass_prefs.h"
#include "app/services/georef_prefs.h"
#include "app/services/landmark_hunt_prefs.h"
#include "app/services/settings_keys.h"
#include "app/services/settings_writes.h"
#include "app/services/stretch_prefs.h"
#include "app/services/track_tail_prefs.h"
#include "app/texts/ui_copy.h"

namespace korvalt {

namespace {

// "Settings applied; not stored: " and why, in the screen's language: the store's cause of its
// first refusal (the common ones in Russian on a Russian screen), or that the settings file takes
// no changes when the store could not name one.
std::string notStoredText(HelpLang lang, const SettingsWrites& writes) {
    const std::optional<WriteFailure>& why = writes.cause();
    std::string cause;
    if (why && (!why->what.empty() || why->code != 0)) {
        cause = UiCopy::of(lang).writeFailureDetail(why->what, why->code);
    } else {
        cause = lang == HelpLang::ru ? "файл настроек не принимает изменения"
                                     : "the settings file takes no changes";
    }
    return std::string(lang == HelpLang::ru ? "Настройки применены, но не сохранены: "
                                            : "Settings applied; not stored: ") +
           cause;
}

// The settings both sheets offer, taken into the session.
template <class Record>
void takeSettingsOfBothSheets(FieldSession& s, const Record& r) {
    s.tracks.compassDeviationThresholdDeg = r.compassThresholdDeg;
    s.tracks.compassUseTrueNorth = r.useTrueNorth;
    s.tracks.trackTailSeconds = r.trackTailSec;
    s.georef.maxOrder = r.georefMaxOrder;
    s.georef.useRobustFit = r.useRobustGeorefFit;
    s.georef.huntOrder = r.huntOrder;
    s.modes.memoryRecallRadiusPx = r.memoryRecallRadiusPx;
}

// The settings both sheets offer, stored one after another, each store's answer noted.
template <class Record>
void storeSettingsOfBothSheets(PreferencesStore& prefs, const Record& r, SettingsWrites& writes) {
    writes.note(saveCompassDeviationThresholdDeg(prefs, r.compassThresholdDeg));
    writes.note(saveCompassUseTrueNorth(prefs, r.useTrueNorth));
    writes.note(saveTrackTailSeconds(prefs, r.trackTailSec));
    writes.note(saveGeorefMaxOrder(prefs, r.georefMaxOrder));
    writes.note(saveUseRobustGeorefFit(prefs, r.useRobustGeorefFit));
    // Stored at every Apply: from now on the user's order replaces the scenario's.
    writes.note(saveLandmarkHuntOrderOverride(prefs, r.huntOrder));
    writes.note(saveMemoryRecallRadiusPx(prefs, r.memoryRecallRadiusPx));
}

std::string playDurationText(std::chrono::seconds duration) {
    const long long total = duration.count();
    char seconds[8];
    std::snprintf(seconds, sizeof seconds, "%02lld", total % 60);
    return std::to_string(total / 60) + ":" + seconds;
}

}  // namespace

void FieldController::showSettings() {
    FieldStage stage = s_.scenario.stage;
    const auto& cube = s_.scenario.selectedCube;
    if (s_.scenario.scenario && cube) {
        stage = cube->stage;
    }
    switch (stage) {
        case FieldStage::map:
            showMapSettings();
            return;
        case FieldStage::mode:
            showTrackColorSettings();
            return;
        case FieldStage::course:
        case FieldStage::params:
            showStretchAndHelpSettings();
            return;
        case FieldStage::track:
        case FieldStage::play:
            askPlaybackDuration();
            return;
    }
}

void FieldController::showMapSettings() {
    MapSettingsRecord current;
    current.baselinePaceMinPerKm = s_.modes.pace.baselineMinPerKm();
    current.compassThresholdDeg = s_.tracks.compassDeviationThresholdDeg;
    current.georefMaxOrder = s_.georef.maxOrder;
    current.huntOrder = s_.georef.huntOrder;
    current.lang = s_.scenario.lang;
    current.memoryRecallRadiusPx = s_.modes.memoryRecallRadiusPx;
    current.trackTailSec = s_.tracks.trackTailSeconds;
    current.useRobustGeorefFit = s_.georef.useRobustFit;
    current.useTrueNorth = s_.tracks.compassUseTrueNorth;
    ports_.showMapSettings(current, guarded([this](std::optional<MapSettingsRecord> result) {
                               if (!result) {
                                   return;
                               }
                               const MapSettingsRecord& r = *result;
                               setLanguage(r.lang);
                               takeSettingsOfBothSheets(s_, r);
                               s_.modes.pace.setBaselineMinPerKm(r.baselinePaceMinPerKm);
                               changed();

                               PreferencesStore& prefs = services_.preferences;
                               SettingsWrites report(prefs);
                               storeSettingsOfBothSheets(prefs, r, report);
                               report.note(saveBaselinePaceMinPerKm(prefs, r.baselinePaceMinPerKm));

                               settingsApplied(report);
                           }));
}

void FieldController::settingsApplied(const SettingsWrites& stored) {
    persistLocalSession();
    rebuildTransformFromAnchors();
    if (!stored.allTaken()) {
        toast(notStoredText(s_.scenario.lang, stored));
    }
    changed();
    scheduleScenarioRefresh();
}

void FieldController::showStretchAndHelpSettings() {
    HelpAndStretchRecord current;
    current.compassThresholdDeg = s_.tracks.compassDeviationThresholdDeg;
    current.georefMaxOrder = s_.georef.maxOrder;
    current.huntOrder = s_.georef.huntOrder;
    current.lang = s_.scenario.lang;
    current.memoryRecallRadiusPx = s_.modes.memoryRecallRadiusPx;
    current.stretchLp = s_.course.stretchLpPercent;
    current.trackTailSec = s_.tracks.trackTailSeconds;
    current.useRobustGeorefFit = s_.georef.useRobustFit;
    current.useTrueNorth = s_.tracks.compassUseTrueNorth;
    ports_.showHelpAndStretch(current, guarded([this](std::optional<HelpAndStretchRecord> result) {
                                  if (!result) {
                                      return;
                                  }
                                  const HelpAndStretchRecord& r = *result;
                                  setLanguage(r.lang);
                                  s_.course.stretchLpPercent = r.stretchLp;
                                  takeSettingsOfBothSheets(s_, r);
                                  s_.course.modeParams.applyStretchLp(r.stretchLp);
                                  recomputeMetrics();
                                  changed();

                                  PreferencesStore& prefs = services_.preferences;
                                  SettingsWrites report(prefs);
                                  report.note(saveStretchLpPercent(prefs, r.stretchLp));
                                  storeSettingsOfBothSheets(prefs, r, report);

                                  settingsApplied(report);
                              }));
}

// The scenario texts were loaded in the start's language: the footer, the cube help, the
// pickers' prompts and the Next choices read them, so they are taken again in the new one (each
// language's table is loaded once a run and kept). The engine names the Next choices from its
// own table and keeps no run state, so it is made again over the new one. Not stored: the choice
// holds for this screen, and the next one starts in the system's language again.
void FieldController::setLanguage(HelpLang lang) {
    auto& sc = s_.scenario;
    if (lang == sc.lang) {
        return;
    }
    sc.lang = lang;
    if (!sc.copy) {
        return;  // none were loaded at the start: the screen goes on without them
    }
    try {
        sc.copy = ScenarioCopy::load(lang, services_.assets, services_.scenarioCopyCache);
    } catch (const std::exception& e) {
        // The old table stays: texts in the other language beat keys shown in place of texts.
        std::cerr << "Field screen: scenario texts of the chosen language not loaded: " << e.what()
                  << '\n';
        return;
    }
    if (sc.engine) {
        sc.engine.emplace(sc.registry, sc.copy);
    }
}

void FieldController::showTrackColorSettings() {
    ports_.showTrackColors(
        s_.tracks.modeTrackColors, guarded([this](std::optional<ModeTrackColors> result) {
            if (!result) {
                return;
            }
            s_.tracks.modeTrackColors = *result;
            changed();
            // Both colours go in one write.
            SettingsWrites writes(services_.preferences);
            if (!writes.note(saveModeTrackColors(services_.preferences, *result))) {
                toast(notStoredText(s_.scenario.lang, writes));
            }
        }));
}

void FieldController::askPlaybackDuration() {
    if (s_.show.playing) {
        // The replay stops with its head back at the origin before the sheet opens, whatever
        // the sheet then answers: where Play pressed again would leave it.
        cancelPlay();
        toast("Play cancelled");
        changed();
    }
    const auto duration = std::chrono::duration_cast<std::chrono::seconds>(s_.course.playDuration);
    ports_.showPlayShowSettings(
        duration, s_.show.rgVizPrefs, guarded([this](std::optional<PlayShowSettingsRecord> result) {
            if (!result) {
                return;
            }
            s_.course.playDuration = result->duration;
            s_.show.rgVizPrefs = result->viz;
            toast("T_play = " + playDurationText(result->duration));
            changed();
            // T_play goes with the session, not into the preferences.
            SettingsWrites writes(services_.preferences);
            if (!writes.note(saveRgVizPrefs(services_.preferences, result->viz))) {
                toast(notStoredText(s_.scenario.lang, writes));
            }
        }));
}

void FieldController::onExportLog() {
    std::cerr << "Export log triggered\n";
}

}  // namespace korvalt
