#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>

#include <string>
#include <vector>

namespace korvalt::isom_clips {

// The spot colours an orienteering map is printed in, as a screen shows them.
enum class Ink { black, brown, blue, yellow, green, purple, olive, white };

// A spot colour at a screen percentage (a 50 % yellow is yellow half-way to white).
struct Tint {
    Ink ink = Ink::black;
    int percent = 100;
};

QColor screenColour(Tint tint);

// One part of a drawing. Lengths are millimetres on the printed map at 1:15,000, so the
// standard's line weights, dot sizes and spacings carry over as they are.
struct Mark {
    enum class Kind {
        fill,       // `shape` filled
        line,       // `shape` stroked `width` wide, dashed when `dash` is given
        taper,      // `shape` stroked up to `width`, pointed at both ends
        tags,       // strokes `length` long off `shape` every `spacing`, on `side`
        hatch,      // parallel lines inside `shape`, `spacing` apart at `angle` degrees
        dots,       // round dots `width` across inside `shape`, about `spacing` apart
        triangles,  // solid triangles of side `width` inside `shape`, about `spacing` apart
        beads,      // round dots `width` across along `shape`, `spacing` apart centre to centre
    };
    Kind kind = Kind::fill;
    QPainterPath shape;
    Tint ink;
    double width = 0;
    double length = 0;
    double spacing = 0;
    double angle = 0;
    // +1: to the right of the shape's direction of travel (below a run drawn left to right).
    int side = 1;
    // Dash and gap lengths, in millimetres.
    std::vector<double> dash;
    bool roundCaps = false;
    // Hatch: every other line's dashes shifted by half a period. Dots and triangles: how far
    // (share of `spacing`) each may stray from its grid place.
    double jitter = 0;
    unsigned seed = 1;
};

// The drawing of one symbol: a white square `spanMm` map millimetres wide, its centre at (0, 0),
// y growing downwards.
struct Clip {
    std::string code;
    double spanMm = 5;
    std::vector<Mark> marks;
};

// Renders `clip` on a white square `side` pixels wide.
QImage renderClip(const Clip& clip, int side);

}  // namespace korvalt::isom_clips
