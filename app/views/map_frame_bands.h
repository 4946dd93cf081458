#pragma once

#include <QImage>
#include <QPainter>

#include <functional>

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
};

}  // namespace korvalt
