#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QTransform>

#include "app/view_models/map_painter_inputs.h"

namespace korvalt {

class MapLayerCache;

// The map stage in the mapPlan mode, one frame at a time: the map image (turned about a pivot
// when asked), the tracks with playheads, speed segments, tick dots and runners, the highlighted
// leg, the course overprint with its selection ring, and the overlays of the training modes.
// A pure function of its input; the field screen builds a new input for every frame.
class AnalysisMapPainter {
  public:
    // Draws onto `painter` as it stands (a pan already applied is kept). `size` is the area the
    // map image fills, normally the image size × zoom.
    static void paint(QPainter& painter, const AnalysisMapPainterInput& input, const QSizeF& size);

    // The same frame painted into `target` over what it holds, as `paint` would draw it through a
    // painter on `target` with `view` as its transform (the pan), in bands on several threads at
    // once: pixel for pixel the same picture in a fraction of the wall time. A target with a
    // device pixel ratio is painted as a painter on it would paint, `view` in its logical pixels.
    static void paintInto(QImage& target, const QTransform& view,
                          const AnalysisMapPainterInput& input, const QSizeF& size);
    // The same over a copy of `base` (normally the target's size and format, such as a cached
    // picture of the map under the frame), copied band by band on the painting threads: what
    // copying `base` into `target` and then painting into it draws, without a copy of the whole
    // picture on this thread first.
    static void paintInto(QImage& target, const QImage& base, const QTransform& view,
                          const AnalysisMapPainterInput& input, const QSizeF& size);
    // The same with the tracks kept in `cache` from frame to frame, so a frame that repeats the
    // last one's tracks, or adds pieces at their ends, strokes little or nothing of them. The
    // cache belongs to one target and may be handed any input.
    static void paintInto(QImage& target, const QImage& base, const QTransform& view,
                          const AnalysisMapPainterInput& input, const QSizeF& size,
                          MapLayerCache& cache);
};

}  // namespace korvalt
