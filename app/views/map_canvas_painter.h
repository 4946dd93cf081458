#pragma once

#include <QPainter>
#include <QSizeF>

#include "app/view_models/map_painter_inputs.h"

namespace korvalt {

// The map stage in the gpsFact mode and before a work mode is chosen, one frame at a time: the
// map image, the recorded track as a path or coloured segments, tick dots, the course as it is
// being placed, the runner ring, the off-map hint, landmarks, the placement arrow and the own
// position with its accuracy disk. The image is never turned. A pure function of its input.
class MapCanvasPainter {
  public:
    // Draws onto `painter` as it stands. `size` is the area the map image fills.
    static void paint(QPainter& painter, const MapCanvasPainterInput& input, const QSizeF& size);
};

}  // namespace korvalt
