// CP13's binding of a course mark to a memorial place, and the GPS fit mode of the play stage.

#include <cmath>

#include "app/field/field_controller.h"
#include "base/json.h"

namespace korvalt {

namespace {

// Both points are in image pixels, and a distance of exactly r counts as within.
bool withinRadius(const Pixel& a, const Pixel& b, double r) {
    return std::hypot(a.x - b.x, a.y - b.y) <= r;
}

// The mark under the tip that a CP13 binding acts on.
struct Cp13Target {
    std::string kind;
    // Ends up as the mark's own pixel rather than the tip's, so the anchor sits exactly on the
    // mark.
    Pixel pixel;
    std::string label;
    // The analysis control's index for a control, the landmark's for a landmark.
    std::optional<std::size_t> index;
};

}  // namespace

// Resolves the mark under the tip first, then loads the memorial catalogue, lets the user pick a
// place and hands both to bindCp13. The target is captured by value, so moving the tip while the
// picker is open does not change which mark gets bound. Unknown kinds are ignored without a
// message.
void FieldController::onCp13Bind(std::string_view kind) {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    if (kind != "start" && kind != "finish" && kind != "control" && kind != "landmark") {
        return;
    }
    const std::optional<Pixel> tip = arrowTipPixel();
    if (!tip || !s_.map.image) {
        toast(ru ? "Нужна карта и стрелка" : "Need map with arrow");
        return;
    }
    const double r = markerRadiusImagePx();
    const auto& analysis = s_.course.analysisCourse;
    const auto& course = s_.course.course;
    // The tip's pixel is only a placeholder: each branch below either replaces it with the mark's
    // pixel or returns.
    Cp13Target target{std::string(kind), *tip, {}, {}};
    if (kind == "start" || kind == "finish") {
        const bool start = kind == "start";
        std::optional<Pixel> pixel;
        if (start) {
            // The analysed start takes precedence. The placed one is used only when there is no
            // analysed start, not when that start is merely too far from the tip.
            pixel = analysis.start ? analysis.start
                    : course.start ? course.start->pixel
                                   : std::nullopt;
        } else if (const AnalysisControl* finish = analysis.finish()) {
            pixel = finish->pixel;
        } else if (course.finish) {
            pixel = course.finish->pixel;
        }
        // A missing mark and one out of reach get the same message.
        if (!pixel || !withinRadius(*pixel, *tip, r)) {
            toast(start ? (ru ? "Наведите на S" : "Tip on Start")
                        : (ru ? "Наведите на F" : "Tip on Finish"));
            return;
        }
        target.pixel = *pixel;
        target.label = start ? "S" : "F";
    } else if (kind == "control") {
        for (std::size_t i = 0; i < analysis.controls.size(); ++i) {
            const AnalysisControl& control = analysis.controls[i];
            // The first control in list order within reach is taken, not the nearest. The finish
            // is passed over because it has a kind of its own.
            if (!control.isFinish && withinRadius(control.pixel, *tip, r)) {
                target.pixel = control.pixel;
                target.index = i;
                target.label = "KP" + std::to_string(control.label.value_or(int(i) + 1));
                break;
            }
        }
        if (!target.index) {
            toast(ru ? "Наведите на КП" : "Tip on a control");
            return;
        }
    } else {
        const auto& landmarks = s_.georef.landmarks;
        for (std::size_t i = 0; i < landmarks.size(); ++i) {
            // As for controls, the first landmark within reach wins.
            if (withinRadius(landmarks[i].pixel, *tip, r)) {
                target.pixel = landmarks[i].pixel;
                target.index = i;
                target.label = "L" + std::to_string(landmarks[i].id);
                break;
            }
        }
        if (!target.index) {
            toast(ru ? "Наведите на ориентир" : "Tip on a landmark");
            return;
        }
    }

    loadMemorialCatalogMerged([this, target, ru](std::vector<MemorialPlace> places) {
        // The screen may have gone by the time the catalogue arrives, so this is checked before
        // any message or picker appears.
        if (!shown()) {
            return;
        }
        if (places.empty()) {
            toast(ru ? "Нет памятных мест (создайте в CF41)" : "No memorials (create via CF41)");
            return;
        }
        ports_.pickMemorial(
            {std::move(places), ru, (ru ? "Якорь для " : "Anchor for ") + target.label},
            guarded([this, target](std::optional<MemorialPlace> place) {
                // Closing the picker without a choice gives no place and leaves the session as it
                // was.
                if (place && shown()) {
                    bindCp13(target.kind, target.pixel, target.label, target.index, *place);
                }
            }));
    });
}

// Writes the memorial's position into the mark, then refreshes what depends on the anchors, logs
// the action and reports it. For a control or a landmark `index` must be set, as it is
// dereferenced without a check; start and finish do not read it.
void FieldController::bindCp13(const std::string& kind, const Pixel& pixel,
                               const std::string& label, std::optional<std::size_t> index,
                               const MemorialPlace& place) {
    auto& analysis = s_.course.analysisCourse;
    auto& course = s_.course.course;
    // Builds a fresh entity, so nothing from an earlier mark at this spot is carried over: the
    // memorial gives the position and accuracy, the map gives the pixel.
    const auto anchored = [&] {
        MapEntity mark;
        mark.gps = place.position;
        mark.pixel = pixel;
        mark.gpsFixedFromGpsMode = true;
        mark.gpsTrustLevel = GpsTrustLevel::ok;
        mark.accuracyM = place.accuracyM;
        return mark;
    };
    std::optional<std::string> georefKey;
    if (kind == "start") {
        // The placed and the analysed start are set together so that both hold the same pixel.
        course.start = anchored();
        analysis.start = pixel;
        georefKey = "S";
    } else if (kind == "finish") {
        course.finish = anchored();
        // An analysed finish that already exists keeps its entry; one is added only when there is
        // none.
        if (!analysis.finish()) {
            AnalysisControl finish;
            finish.pixel = pixel;
            finish.lpPercent = 0;
            finish.isFinish = true;
            analysis.controls.push_back(finish);
        }
        georefKey = "F";
    } else if (kind == "control") {
        int number = 0;
        const AnalysisControl& control = analysis.controls[*index];
        if (control.label) {
            number = *control.label;
        } else {
            // An unlabelled control is numbered by its place among the controls that are not the
            // finish, itself included: index 2 with no finish before it gives 3.
            for (std::size_t i = 0; i <= *index; ++i) {
                number += analysis.controls[i].isFinish ? 0 : 1;
            }
        }
        const double r = markerRadiusImagePx();
        // Looks for a placed control at the same spot, so that binding a control again replaces
        // its entry instead of adding a second one.
        auto existing = std::find_if(
            course.controls.begin(), course.controls.end(),
            [&](const ControlEntity& c) { return c.pixel && withinRadius(*c.pixel, pixel, r); });
        // A replaced control keeps its place in the sequence; a new one goes to the end, so with
        // four placed controls it gets 5.
        const int seq = existing != course.controls.end()
                            ? existing->seq
                            : static_cast<int>(course.controls.size()) + 1;
        ControlEntity bound(seq, pixel);
        // Assigns only the MapEntity part; the members ControlEntity adds keep what the
        // constructor gave them.
        static_cast<MapEntity&>(bound) = anchored();
        bound.kpNumber = number;
        if (existing != course.controls.end()) {
            *existing = bound;
        } else {
            course.controls.push_back(bound);
        }
    } else {
        // A reference into the session's list, so the assignment below changes the stored landmark
        // itself.
        auto& landmark = s_.georef.landmarks[*index];
        landmark = landmark.copyWith({.gps = place.position,
                                      .accuracyM = place.accuracyM,
                                      .trustLevel = GpsTrustLevel::ok,
                                      .usage = LandmarkUsage::inTransform});
        georefKey = "L" + std::to_string(landmark.id);
    }
    changed();
    // Start, finish and landmarks have a key by now and go through noteSfSwitch. A control has
    // none, so the transform is rebuilt directly.
    if (georefKey) {
        noteSfSwitch(georefKey);
    } else {
        rebuildTransformFromAnchors();
    }
    // Both calls come after the new anchor is stored, whichever branch ran above.
    syncDesktopCompassFromAnchors();
    syncGpsToPixelTrack();
    // Without a scenario copy there is nothing to log the action against, and the binding still
    // stands.
    if (s_.scenario.copy) {
        Json detail = Json::object();
        detail["memorialId"] = place.id;
        detail["kind"] = kind;
        detail["pixel"] = {{"x", pixel.x}, {"y", pixel.y}};
        detail["gps"] = {{"lat", place.position.lat}, {"lon", place.position.lon}};
        detail["name"] = place.name;
        if (kind == "control") {
            detail["controlIndex"] = *index;
        }
        // The binding is already in the session here, so a failure to write the log must not keep
        // the user from getting the confirmation below.
        try {
            sessionLogger_.logAction("deferredGpsAnchor", *s_.scenario.copy, "CP13", detail.dump());
        } catch (const std::exception&) {
            // Written again with the next event.
        }
    }
    toast("GPS " + label + " \u2190 " + place.name);
}

// Works as a toggle: when the mode is on, it is switched off without opening the sheet, and the
// overlay is left as it is.
void FieldController::onGpsFitAction() {
    auto& show = s_.show;
    if (show.gpsFitMode) {
        show.gpsFitMode = false;
        changed();
        return;
    }
    const bool ru = s_.scenario.lang == HelpLang::ru;
    // Set before the sheet opens, and still on if the sheet is closed without a choice, so that
    // controls can then be locked by tapping.
    show.gpsFitMode = true;
    changed();
    toast(ru ? "Подгонка: tap по КП — lock; long-press Autofit в меню"
             : "Fit: tap control to lock; use Autofit below");
    ports_.showGpsFitSheet(
        {"Autofit", ru ? "Сброс" : "Reset", ru ? "Выйти из подгонки" : "Exit fit mode"},
        guarded([this](std::optional<GpsFitChoice> choice) {
            if (!shown() || !choice) {
                return;
            }
            // Taken from the session again, because the callback may run after the outer function
            // and its local reference are gone.
            auto& show = s_.show;
            switch (*choice) {
                case GpsFitChoice::autofit: {
                    const auto pixels = s_.course.analysisCourse.orderedPixels();
                    // Replaces the whole overlay, earlier locks included, and stays in fit mode.
                    show.gpsFitOverlay = autofitLocks(pixels);
                    break;
                }
                case GpsFitChoice::reset:
                    // Drops the overlay as well as the mode, whereas the exit choice below ends
                    // the mode and keeps the overlay.
                    show.gpsFitOverlay = GpsFitOverlay{};
                    show.gpsFitMode = false;
                    break;
                case GpsFitChoice::exitFit:
                    show.gpsFitMode = false;
                    break;
            }
            changed();
        }));
}

}  // namespace korvalt
