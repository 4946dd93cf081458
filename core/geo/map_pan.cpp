/*
 * Computes and limits the pan of a map image that is fitted into the view and then zoomed.
 * panToCenterPixel passes its ideal shift through clampMapPan, so both keep the same border rule.
 */
#include "core/geo/map_pan.h"

#include <algorithm>

namespace korvalt {

namespace {

bool degenerate(ViewSize view, ImageSize image) {
    // The negated comparisons also catch NaN, and they keep fitFactor from dividing by zero.
    return !(image.width > 0.0) || !(image.height > 0.0) || !(view.width > 0.0) ||
           !(view.height > 0.0);
}

// The image is fitted whole into the view before the zoom applies.
double fitFactor(ViewSize view, ImageSize image) {
    return std::min(view.width / image.width, view.height / image.height);
}

double clampAxis(double pan, double content, double view) {
    if (!(content >= view)) {
        return 0.0;
    }
    // Content 1000 wide in a view of 400 may shift 300 either way, which brings its edge to the
    // view's edge.
    const double limit = (content - view) / 2.0;
    return std::min(std::max(pan, -limit), limit);
}

}  // namespace

PanOffset clampMapPan(PanOffset pan, ViewSize view, ImageSize image, double zoom) {
    if (degenerate(view, image)) {
        return pan;
    }
    const double k = fitFactor(view, image) * zoom;
    return {clampAxis(pan.dx, image.width * k, view.width),
            clampAxis(pan.dy, image.height * k, view.height)};
}

PanOffset panToCenterPixel(const Pixel& pixel, ViewSize view, ImageSize image, double zoom) {
    if (degenerate(view, image)) {
        return {};
    }
    const double k = fitFactor(view, image) * zoom;
    // Each axis reduces to (image size / 2 - pixel) * k, so the middle pixel needs no shift.
    const PanOffset pan{view.width / 2.0 - pixel.x * k - (view.width - image.width * k) / 2.0,
                        view.height / 2.0 - pixel.y * k - (view.height - image.height * k) / 2.0};
    return clampMapPan(pan, view, image, zoom);
}

}  // namespace korvalt
