/*
 * Derives the top bar's sizes from the window width through one clamped scale factor, so cell,
 * dial and bar keep their proportions at any width.
 */
#include "core/constants/korvalt_constants.h"

#include <algorithm>

namespace korvalt {

namespace {

constexpr double kReferenceWidth = 384.0;
constexpr double kMinScale = 0.72;
constexpr double kMaxScale = 1.4;
constexpr double kCellAtScaleOne = 44.09448818897638;   // 7 mm
constexpr double kDialInset = 13.858267716535435;       // 2.2 mm
constexpr double kDialUpperBound = 113.38582677165356;  // 18 mm

}  // namespace

ToolbarMetrics KorvaltConstants::toolbarMetrics(double windowWidth) {
    const double scale = std::clamp(windowWidth / kReferenceWidth, kMinScale, kMaxScale);
    const double cell = kCellAtScaleOne * scale;
    // At 384 px the scale is 1, giving 88.19 − 13.86 = 74.33.
    const double inner = std::clamp(2 * cell - kDialInset * scale, cell / 2, 2 * cell);
    return ToolbarMetrics{cell, std::min(kDialUpperBound * scale, inner), 2 * cell};
}

}  // namespace korvalt
