// A course held by GPS: a package's course brought without its map, its marks known by their GPS
// positions alone, over a map loaded since. No map shows them until the map is georeferenced
// and Sync px places them; the saved course is the one drawn, and the held marks are saved apart.

#include <algorithm>

#include "app/field/field_controller.h"

namespace korvalt {

FieldController::HeldCourse FieldController::heldCourse() const {
    const CourseState& course = s_.course.course;
    const AnalysisCourse& analysis = s_.course.analysisCourse;
    const auto held = [](const std::optional<MapEntity>& mark) {
        return mark && !mark->pixel && mark->gps.isPlausible();
    };
    HeldCourse out;
    out.start = held(course.start) && !analysis.start;
    out.finish = held(course.finish) && analysis.finish() == nullptr;
    out.controls = static_cast<int>(
        std::count_if(course.controls.begin(), course.controls.end(),
                      [](const ControlEntity& control) { return !control.pixel; }));
    return out;
}

void FieldController::tellHeldCourse() {
    if (!mapLoaded()) {
        return;
    }
    const HeldCourse held = heldCourse();
    if (held.any()) {
        toast(copy().heldCourseWaits(held.controls, held.start, held.finish,
                                     s_.georef.transform.has_value()));
    }
}

void FieldController::askToDropHeldControls(const Pixel& at) {
    const UiCopy text = copy();
    ConfirmDialog dialog;
    dialog.title = std::string(text.heldControlsDropTitle());
    dialog.text = text.heldControlsDropText(heldCourse().controls);
    dialog.cancelLabel = std::string(text.heldControlsKeepLabel());
    dialog.confirmLabel = std::string(text.heldControlsDropLabel());
    ports_.confirm(std::move(dialog), guarded([this, at](bool drop) {
                       if (!shown() || !mapLoaded()) {
                           return;
                       }
                       if (!drop) {
                           toast(copy().heldControlsKept(heldCourse().controls,
                                                         s_.georef.transform.has_value()));
                           return;
                       }
                       // The held controls go; the start and the finish keep their positions,
                       // and the course starts on this map with the control placed.
                       std::erase_if(s_.course.course.controls,
                                     [](const ControlEntity& control) { return !control.pixel; });
                       addAnalysisControlAt(at);
                   }));
}

}  // namespace korvalt
