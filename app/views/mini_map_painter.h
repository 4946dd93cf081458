#pragma once

#include <QRectF>

class QPainter;

namespace korvalt {

// The mini map inside an odd-zoom tile: four faint lines from the top edge of its box to the
// bottom edge, placed by a generator seeded with `seed`. A cell's seed never changes, so its
// pattern stays the same from round to round and an odd cell differs only by its enlargement.
// Used by the odd-zoom stage only.
class MiniMapPainter {
  public:
    struct Input {
        int seed = 0;
        QRectF box;
    };

    static void paint(QPainter& painter, const Input& input);
};

}  // namespace korvalt
