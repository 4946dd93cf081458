#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QTransform>

#include "app/view_models/map_painter_inputs.h"

namespace korvalt {

class MapLayerCache;

// The map stage in the gpsFact mode and before a work mode is chosen, one frame at a time: the
// map image, the recorded track as a path or coloured segments, tick dots, the course as it is
// being placed, the runner ring, the off-map hint, landmarks, the placement arrow and the own
// position with its accuracy disk. The image is never turned. A pure function of its input.
class MapCanvasPainter {
  public:
    // Draws onto `painter` as it stands. `size` is the area the map image fills.
    static void paint(QPainter& painter, const MapCanvasPainterInput& input, const QSizeF& size);

    // The same frame painted into `target` over what it holds, as `paint` would draw it through a
    // painter on `target` with `view` as its transform (the pan), in bands on several threads at
    // once: pixel for pixel the same picture in a fraction of the wall time. A target with a
    // device pixel ratio is painted as a painter on it would paint, `view` in its logical pixels.
    static void paintInto(QImage& target, const QTransform& view,
                          const MapCanvasPainterInput& input, const QSizeF& size);
    // The same over a copy of `base` (normally the target's size and format, such as a cached
    // picture of the map under the frame), copied band by band on the painting threads: what
    // copying `base` into `target` and then painting into it draws, without a copy of the whole
    // picture on this thread first.
    static void paintInto(QImage& target, const QImage& base, const QTransform& view,
                          const MapCanvasPainterInput& input, const QSizeF& size);
    // The same with the track and its speed segments kept in `cache` from frame to frame, so a
    // frame that repeats the last one's, or adds pieces at their ends, strokes little or nothing
    // of them. The cache belongs to one target and may be handed any input.
    static void paintInto(QImage& target, const QImage& base, const QTransform& view,
                          const MapCanvasPainterInput& input, const QSizeF& size,
                          MapLayerCache& cache);
};

}  // namespace korvalt
