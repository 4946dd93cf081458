#pragma once

#include "core/geo/layout_sizes.h"
#include "core/geo/pixel.h"

namespace korvalt {

// The shift of the fitted, zoomed map image from the centre of the view, in screen pixels;
// (0, 0) centres the image.
struct PanOffset {
    double dx = 0.0;
    double dy = 0.0;

    bool operator==(const PanOffset&) const = default;
};

// Keeps a zoomed-in map from being dragged past its border, and a map smaller than the view
// centred. The pan comes back unchanged when either size is not positive.
PanOffset clampMapPan(PanOffset pan, ViewSize view, ImageSize image, double zoom);

// The pan that brings `pixel` to the centre of the view at `zoom`, as far as the clamp allows.
PanOffset panToCenterPixel(const Pixel& pixel, ViewSize view, ImageSize image, double zoom);

}  // namespace korvalt
