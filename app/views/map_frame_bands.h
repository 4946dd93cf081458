#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <functional>

#include "app/views/map_layer_canvas.h"

namespace korvalt {

// Paints one frame into an image in horizontal bands at the same time, on workers of Qt's global
// thread pool and the calling thread. Each band has its own painter on an image over its own rows
// of the target, shifted so the frame's coordinates still hold: each pixel is painted by exactly
// one band, and Qt's rasteriser only works on the band's rows (a clip would leave it to walk every
// row of a large fill in every band). A shift by whole rows moves every coordinate by a whole
// number of pixels, so the bands paint the single-thread render. The caller paints bands itself
// and takes over any no worker has started, so a busy pool only makes it slower. Returns once
// every band is done.
class MapFrameBands {
  public:
    // Rows per band; a multiple of the rows that long see-through strokes are cut into, so one
    // such piece is stroked by one band only.
    static constexpr int kBandRows = 64;

    // `paintBand` is called once per band, possibly on several threads at once, with a painter
    // whose transform puts the target's pixels in place and the band's rectangle in the target.
    // A null image paints nothing.
    using PaintBand = std::function<void(QPainter&, const QRect&)>;
    static void paint(QImage& target, const PaintBand& paintBand);
    // The same over a copy of `base`: each band first takes its rows of `base` in place of the
    // target's, so the copy of a picture kept under the frame runs on the painting threads too
    // and each band paints over rows that are still in the cache. A `base` of another size or
    // format is stretched over the target in the target's format.
    static void paint(QImage& target, const QImage& base, const PaintBand& paintBand);

    // A frame worked out once by `record` on a painter over `target` with `view` as its transform
    // (every call kept in the list, nothing drawn), then painted in bands over what the target
    // holds, or over a copy of `base` when one is given. A target with a device pixel ratio is
    // painted in its own pixels with the ratio added to the view, as a painter on it would draw:
    // the bands know nothing of the ratio.
    using Record = std::function<void(QPainter&, MapPaintOps&)>;
    static void paintRecorded(QImage& target, const QImage* base, const QTransform& view,
                              const Record& record);
    // `source` moved by `by` into `target` of its size and format, row by row on the painting
    // threads; what no source pixel covers keeps what `target` held.
    static void copyShifted(QImage& target, const QImage& source, const QPoint& by);

    // The same frame painted again under `area` (in the target's own pixels) only: each band
    // clears its part of the area to transparent and draws the recorded calls that reach it,
    // clipped to it. A clip leaves every pixel inside it what an unclipped paint gives it, so
    // the target ends as the one painted whole.
    static void repaintRecorded(QImage& target, const QRegion& area, const QTransform& view,
                                const Record& record);
};

}  // namespace korvalt
