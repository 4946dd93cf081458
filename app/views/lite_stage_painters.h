#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>

#include <cstdint>

#include "app/view_models/lite_stage_models.h"

class QPainter;

namespace korvalt {

// How a cell of a lite grid is drawn: CQ04 numbers cells on a plain ground, CQ05 holds a mini
// map tile, CQ06 is a patch of colour with a light stripe on top.
enum class LiteCellStyle { corridor, oddZoom, match };

// One cell of a lite grid in `rect`. `fill` is the ground colour to draw now, which may be on its
// way to `cell.color` while a change fades in.
class LiteCellPainter {
  public:
    struct Input {
        QRectF rect;
        LiteCellStyle style = LiteCellStyle::corridor;
        LiteCell cell;
        QColor fill;
        QFont labelFont;
    };

    static void paint(QPainter& painter, const Input& input);
};

// The CQ06 sample: a 64 × 64 tile of `color` with a light stripe on its top edge, enlarged by
// `scale` (held to 1.0 … 1.6) and turned clockwise by `rotationDeg` about `centre`.
class MatchSamplePainter {
  public:
    struct Input {
        QPointF centre;
        std::uint32_t color = 0;
        double scale = 1.0;
        int rotationDeg = 0;
    };

    // The side of the square any sample fits in, whatever its scale and turn.
    static double extent();
    static void paint(QPainter& painter, const Input& input);
};

}  // namespace korvalt
