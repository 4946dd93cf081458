#pragma once

#include "core/geo/layout_sizes.h"
#include "core/geo/pixel.h"

namespace korvalt {

// The visible rectangle of the map image, in image pixels, bounds included.
struct ImageViewport {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    // `scale` is screen pixels per image pixel (layout scale times zoom; not above 0 counts as
    // 1); (imageLeft, imageTop) is the screen position of the image's top-left corner in the
    // view.
    static ImageViewport fromLayout(double scale, ImageSize image, double imageLeft,
                                    double imageTop, ViewSize view);

    Pixel center() const { return {(left + right) / 2.0, (top + bottom) / 2.0}; }
    // A pixel on the border counts as inside.
    bool contains(const Pixel& p) const {
        return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
    }
};

}  // namespace korvalt
