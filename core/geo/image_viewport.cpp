/*
 * Maps the view's edges back into image pixels by inverting the layout's offset and scale, clipped
 * to the image.
 */
#include "core/geo/image_viewport.h"

#include <algorithm>

namespace korvalt {

ImageViewport ImageViewport::fromLayout(double scale, ImageSize image, double imageLeft,
                                        double imageTop, ViewSize view) {
    const double s = scale > 0.0 ? scale : 1.0;
    // With scale 2 and imageLeft -100, a view 400 wide shows pixels 50 to 250.
    return {std::max(0.0, -imageLeft / s), std::max(0.0, -imageTop / s),
            std::min(image.width, (view.width - imageLeft) / s),
            std::min(image.height, (view.height - imageTop) / s)};
}

}  // namespace korvalt
