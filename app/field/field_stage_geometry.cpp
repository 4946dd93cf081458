#include <algorithm>

#include "app/field/field_controller.h"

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
    const double w = s_.map.imageWidthPx;
    const double h = s_.map.imageHeightPx;
    const auto& stage = s_.map.stageSize;
    if (!stage || stage->width <= 0 || stage->height <= 0 || w <= 0 || h <= 0) {
        return std::max(12.0, 0.01 * std::min(w, h));
    }
    const double fit = std::min(stage->width / w, stage->height / h);
    const double scale = fit * s_.map.zoom;
    if (scale < 1e-12) {
        return 12.0;
    }
    // Course circles are 4 mm across on the screen at 160 pixels per inch, growing with the
    // zoom up to 7 mm.
    const double diameterOnStage = std::min(4.0 * s_.map.zoom, 7.0) / 25.4 * 160.0;
    return diameterOnStage / scale / 2.0;
}

}  // namespace korvalt
