/*
 * Tells whether the start and finish are placed on the map and whether both can serve as
 * georeference anchors.
 */
#include "core/models/course_state.h"

namespace korvalt {

namespace {

bool placed(const std::optional<MapEntity>& mark) {
    return mark.has_value() && mark->pixel.has_value();
}

bool gpsAnchor(const std::optional<MapEntity>& mark) {
    // placed comes first because it proves the mark exists before it is dereferenced.
    return placed(mark) && mark->gpsFixedFromGpsMode && mark->gps.isPlausible();
}

}  // namespace

bool CourseState::hasStartFinish() const {
    return placed(start) && placed(finish);
}

bool CourseState::gpsAnchorsFromGpsMode() const {
    return gpsAnchor(start) && gpsAnchor(finish);
}

}  // namespace korvalt
