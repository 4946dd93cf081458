#pragma once

#include <QRectF>

class QPainter;

namespace korvalt {

// One piece of the CQ03 map fragment test: a rounded tile in the piece's hue with a white
// stripe along its top edge and its number (piece + 1) in the middle, turned clockwise about
// its centre, so the stripe shows which way up the piece stands.
class FragmentTilePainter {
  public:
    struct Input {
        // The tile's box before it is turned.
        QRectF rect;
        int piece = 0;
        // Clockwise on screen, in degrees.
        int rotationDeg = 0;
    };

    static void paint(QPainter& painter, const Input& input);
};

}  // namespace korvalt
