// The Landmark command: landmarks planned on the map, their hints and removal, the end of the
// landmark hunt, and the georeference rebuilds an anchor change sets off.

#include "app/field/field_controller.h"
#include "app/field/map_view.h"
#include "base/text.h"
#include "core/geo/gps_anchor_stamp.h"
#include "core/geo/landmark_hunt.h"

namespace korvalt {

namespace {

// Plans, edits and removes landmarks held in the shared list `s_.georef.landmarks`, and runs the
// follow-up each change needs. `onLandmark` picks the path by selected cube and work mode; in map
// plan the arrow tip then decides between editing the landmark under it and adding a new one. Both
// of those go through prompts that answer later, so their callbacks carry copied values or an id
// and check `shown()` before touching the session. Removing a landmark rebuilds the transform from
// the anchors that remain.
std::optional<std::string_view> landmarkCubeId(const FieldSession& s) {
    if (s.scenario.selectedCube) {
        return s.scenario.selectedCube->id;
    }
    return std::nullopt;
}

}  // namespace

// The CP13 cube is handled before the work mode is looked at, so its binding works in any mode and
// even with none set.
void FieldController::onLandmark() {
    const auto cube = landmarkCubeId(s_);
    if (cube == "CP13") {
        // Binding a memorial place to the landmark under the tip.
        onCp13Bind("landmark");
        return;
    }
    const auto mode = s_.scenario.workMode;
    if (!mode) {
        toast("Landmark: switch to GPS mode first");
        return;
    }
    if (*mode == WorkMode::mapPlan) {
        onLandmarkPlan();
        return;
    }
    // Past map plan, only the CF04 cube with no hunt landmark pending gets further. An unset cube
    // also differs from "CF04", so it ends here too.
    if (hasPendingHuntLandmarks() || cube != "CF04") {
        toast("Landmark: Record in GPS mode first");
        return;
    }
    const auto stamp = resolveGpsAnchorStamp(services_.clock.nowUtc(), s_.tracks.rawGps);
    if (!stamp) {
        confirmIfGpsWeak("landmark", {});
        return;
    }
    if (!arrowTipPixel() || !mapLoaded()) {
        toast("Landmark: need GPS and map");
        return;
    }
    // The desktop refuses every stamp from a live position, so nothing is added here.
    confirmIfGpsWeak(s_.scenario.lang == HelpLang::ru ? "ориентир" : "landmark", {});
}

// Tries the cases in order: the CP09 cube has its own handler, a landmark under the tip is opened
// for editing, one too near blocks the addition, and only then is a new one planned.
void FieldController::onLandmarkPlan() {
    if (landmarkCubeId(s_) == "CP09") {
        onMemoryRecallLandmark();
        return;
    }
    const auto tip = arrowTipPixel();
    if (!tip || !mapLoaded()) {
        toast("Landmark: need map");
        return;
    }
    if (const auto at = landmarkAtTip(*tip)) {
        editOrRemoveLandmarkAt(*at);
        return;
    }
    const double r = markerRadiusImagePx();
    // Distances are compared squared, so no root is needed. With r = 10 the limit is 400: an
    // offset of (12, 16) gives exactly 400 and is accepted, while (12, 15) gives 369 and is
    // refused. Disabled landmarks don't block.
    const double minD2 = (2 * r) * (2 * r);
    for (const LandmarkAnchor& l : s_.georef.landmarks) {
        const double dx = l.pixel.x - tip->x;
        const double dy = l.pixel.y - tip->y;
        if (l.enabled && dx * dx + dy * dy < minD2) {
            toast("Landmark: too close to Landmark #" + std::to_string(l.id) + " (\u22652R)");
            return;
        }
    }
    // The next number is one above the highest in the list, disabled landmarks included: 1, 2, 5
    // gives 6, and an empty list gives 1. Removing the highest frees its number for reuse, so a
    // sequence doesn't identify a landmark for good; the id does.
    int sequence = 0;
    for (const LandmarkAnchor& l : s_.georef.landmarks) {
        sequence = std::max(sequence, l.sequence);
    }
    addPlannedLandmark(sequence + 1, *tip);
}

// The landmark is added only once the prompt answers, with the sequence and pixel fixed when it
// was opened. A skipped hint still adds the landmark, just without a hint.
void FieldController::addPlannedLandmark(int sequence, const Pixel& pixel) {
    promptLandmarkHint(
        std::nullopt, guarded([this, sequence, pixel](std::optional<std::string> hint) {
            if (!shown()) {
                return;
            }
            if (hint && hint->empty()) {
                hint.reset();
            }
            // The id comes from a running counter taken at the moment of adding, so it isn't tied
            // to the sequence or to the place in the list.
            const int id = s_.georef.nextLandmarkId++;
            s_.georef.landmarks.emplace_back(
                id, GpsPoint{0, 0}, pixel, services_.clock.nowUtc(), LandmarkUsage::validation,
                LandmarkAnchorOptions{.enabled = true,
                                      .planKind = LandmarkPlanKind::ownPlanned,
                                      .findStatus = LandmarkFindStatus::pending,
                                      .sequence = sequence,
                                      .hintText = hint});
            changed();
            const std::string n = std::to_string(sequence);
            toast(s_.scenario.lang == HelpLang::ru ? "Ориентир L#" + n + " запланирован"
                                                   : "Landmark L#" + n + " planned");
            scheduleScenarioRefresh();
        }));
}

// Hands `done` either no value or trimmed text, and the two differ: text of blanks alone arrives
// as an empty string, which the edit path takes as an order to clear the hint, while no value
// leaves the hint as it was.
void FieldController::promptLandmarkHint(std::optional<std::string> initial,
                                         std::function<void(std::optional<std::string>)> done) {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    LandmarkHintPrompt prompt{
        .title = ru ? "Подсказка ориентира" : "Landmark hint",
        .initial = initial.value_or(""),
        .placeholder = ru ? "Необязательно" : "Optional",
        .skipLabel = ru ? "Пропустить" : "Skip",
        .okLabel = "OK",
    };
    ports_.promptLandmarkHint(std::move(prompt),
                              [done = std::move(done)](std::optional<std::string> text) {
                                  if (text) {
                                      text = std::string(trimBlanks(*text));
                                  }
                                  done(std::move(text));
                              });
}

void FieldController::editOrRemoveLandmarkAt(std::size_t index) {
    if (index >= s_.georef.landmarks.size()) {
        return;
    }
    // This reference serves only to fill the dialog. The callbacks must not use it, because adding
    // or erasing landmarks can move the elements.
    const LandmarkAnchor& l = s_.georef.landmarks[index];
    const bool ru = s_.scenario.lang == HelpLang::ru;
    const bool hasHint = l.hintText && !l.hintText->empty();
    LandmarkDialog dialog{
        .title = (ru ? "Ориентир L#" : "Landmark L#") + std::to_string(l.sequence),
        .content = hasHint ? (ru ? "Подсказка: " : "Hint: ") + *l.hintText
                           : (ru ? "Подсказка не задана" : "No hint"),
        .hintLabel = ru ? "Подсказка" : "Hint",
        .removeLabel = ru ? "Удалить" : "Remove",
        .cancelLabel = ru ? "Отмена" : "Cancel",
    };
    // The landmark is found again by id: the list may change while the dialog is open.
    const int id = l.id;
    // The returned pointer holds only until the list next changes, so each callback calls this
    // afresh instead of keeping an earlier result.
    const auto find = [this, id]() -> LandmarkAnchor* {
        for (LandmarkAnchor& candidate : s_.georef.landmarks) {
            if (candidate.id == id) {
                return &candidate;
            }
        }
        return nullptr;
    };
    ports_.showLandmarkDialog(
        std::move(dialog), guarded([this, id, find](LandmarkDialogChoice choice) {
            if (!shown()) {
                return;
            }
            if (choice == LandmarkDialogChoice::remove) {
                std::erase_if(s_.georef.landmarks,
                              [id](const LandmarkAnchor& x) { return x.id == id; });
                changed();
                toast("Landmark removed");
                // Must follow the erase, since the rebuild works from the anchors still in the
                // list.
                onGeorefAnchorRemoved();
                scheduleScenarioRefresh();
                return;
            }
            if (choice != LandmarkDialogChoice::hint) {
                return;
            }
            const LandmarkAnchor* current = find();
            if (!current) {
                return;
            }
            promptLandmarkHint(
                current->hintText, guarded([this, find](std::optional<std::string> text) {
                    // Looked up a second time because the hint prompt is another wait, during
                    // which the landmark may have gone.
                    LandmarkAnchor* target = find();
                    if (!text || !shown() || !target) {
                        return;
                    }
                    *target = text->empty() ? target->copyWith({.clearHintText = true})
                                            : target->copyWith({.hintText = *text});
                    changed();
                    persistLocalSession();
                }));
        }));
}

// Returns the first enabled hit in list order, so where markers overlap the earlier one wins. The
// index is good only until the list changes.
std::optional<std::size_t> FieldController::landmarkAtTip(const Pixel& pixel) const {
    const double r = markerRadiusImagePx();
    const auto& list = s_.georef.landmarks;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].enabled && tipInMarkerBounds(pixel, list[i].pixel, r)) {
            return i;
        }
    }
    return std::nullopt;
}

bool FieldController::hasPendingHuntLandmarks() const {
    return !pendingHuntLandmarks(s_.georef.landmarks).empty();
}

void FieldController::onFinishHuntSearch() {
    auto& sc = s_.scenario;
    if (!sc.progress || !sc.engine) {
        return;
    }
    // The finished flag is set before `saveProgress` and the refresh, so both run with it in
    // place.
    sc.progress = sc.progress->copyWith({.huntSearchFinished = true});
    saveProgress();
    toast(sc.lang == HelpLang::ru ? "Поиск ориентиров завершён" : "Landmark search finished");
    scheduleScenarioRefresh();
}

void FieldController::onGeorefAnchorRemoved() {
    rebuildTransformFromAnchors(true);
    syncDesktopCompassFromAnchors();
}

void FieldController::noteSfSwitch(const std::optional<std::string>& georefKey) {
    // The switch time is recorded before the rebuild, so the rebuild runs with the new switch
    // already in the list.
    s_.georef.sfSwitchTimesUtc.push_back(services_.clock.nowUtc());
    rebuildTransformFromAnchors(true, georefKey);
}

}  // namespace korvalt
