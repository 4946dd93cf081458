#include "app/field/field_controller.h"
#include "app/field/map_view.h"

namespace korvalt {

void FieldController::setStageSize(ViewSize size) {
    s_.map.stageSize = size;
}

// On the desktop there is no own position for the tip to follow, so the tip is always the
// placed one.
std::optional<Pixel> FieldController::arrowTipPixel() const {
    return s_.map.tip;
}

double FieldController::markerRadiusImagePx() const {
    return korvalt::markerRadiusImagePx(s_.map);
}

}  // namespace korvalt
