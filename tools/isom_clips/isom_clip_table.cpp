#include "tools/isom_clips/isom_clip_table.h"

#include <QTransform>

#include <cmath>
#include <numbers>

namespace korvalt::isom_clips {

namespace {

// ---- Geometry, in map millimetres around the square's centre (y grows downwards).

QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath p;
    bool first = true;
    for (const QPointF& q : points) {
        if (first) {
            p.moveTo(q);
            first = false;
        } else {
            p.lineTo(q);
        }
    }
    return p;
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath p = polyline(points);
    p.closeSubpath();
    return p;
}

QPainterPath rect(double w, double h) {
    QPainterPath p;
    p.addRect(QRectF(-w / 2, -h / 2, w, h));
    return p;
}

// A closed curve through `points` (Catmull-Rom turned into cubic Béziers).
QPainterPath smoothClosed(const std::vector<QPointF>& points) {
    QPainterPath p;
    const std::size_t n = points.size();
    p.moveTo(points[0]);
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& p0 = points[(i + n - 1) % n];
        const QPointF& p1 = points[i];
        const QPointF& p2 = points[(i + 1) % n];
        const QPointF& p3 = points[(i + 2) % n];
        p.cubicTo(p1 + (p2 - p0) / 6, p2 - (p3 - p1) / 6, p2);
    }
    p.closeSubpath();
    return p;
}

// A natural patch about `rx` × `ry` half-widths, its edge wavering a little.
QPainterPath blob(double rx, double ry, double phase = 0.7) {
    std::vector<QPointF> points;
    for (int k = 0; k < 12; ++k) {
        const double a = k * std::numbers::pi / 6;
        const double wobble = 1 + 0.07 * std::sin(3 * a + phase) + 0.04 * std::cos(5 * a + 0.3);
        points.emplace_back(rx * std::cos(a) * wobble, ry * std::sin(a) * wobble);
    }
    return smoothClosed(points);
}

// A gentle S-shaped run from left to right, `half` long either side of the centre.
QPainterPath wave(double half, double rise, double dy = 0) {
    QPainterPath p;
    p.moveTo(-half, dy + rise * 0.6);
    p.cubicTo(-half * 0.35, dy - rise * 1.2, half * 0.35, dy + rise * 1.2, half, dy - rise * 0.6);
    return p;
}

// A single bend from left to right, its middle `sag` above the ends.
QPainterPath bend(double half, double sag, double dy = 0) {
    QPainterPath p;
    p.moveTo(-half, dy + sag / 2);
    p.quadTo(0, dy - sag * 1.5, half, dy + sag / 2);
    return p;
}

// Clockwise on the page, so that side +1 of a mark along it points inwards.
QPainterPath ellipse(double rx, double ry) {
    std::vector<QPointF> points;
    for (int k = 0; k < 16; ++k) {
        const double a = k * std::numbers::pi / 8;
        points.emplace_back(rx * std::cos(a), ry * std::sin(a));
    }
    return smoothClosed(points);
}

QPainterPath circle(double r) {
    return ellipse(r, r);
}

// A single curve from `from` through `middle` to `to`.
QPainterPath through(QPointF from, QPointF middle, QPointF to) {
    QPainterPath p;
    p.moveTo(from);
    p.quadTo(middle * 2 - (from + to) / 2, to);
    return p;
}

// Equilateral, pointing up, centred on its centre of gravity.
QPainterPath triangle(double side) {
    const double h = side * std::sqrt(3.0) / 2;
    return polygon({{0, -h * 2 / 3}, {side / 2, h / 3}, {-side / 2, h / 3}});
}

QPainterPath moved(QPainterPath p, double dx, double dy) {
    p.translate(dx, dy);
    return p;
}

// ---- Colours.

constexpr Tint black{Ink::black};
constexpr Tint brown{Ink::brown};
constexpr Tint blue{Ink::blue};
constexpr Tint yellow{Ink::yellow};
constexpr Tint green{Ink::green};
constexpr Tint purple{Ink::purple};
constexpr Tint olive{Ink::olive};
constexpr Tint white{Ink::white};

constexpr Tint pct(Ink ink, int percent) {
    return {ink, percent};
}

// ---- Marks.

Mark fill(QPainterPath shape, Tint ink) {
    Mark m;
    m.kind = Mark::Kind::fill;
    m.shape = std::move(shape);
    m.ink = ink;
    return m;
}

Mark line(QPainterPath shape, Tint ink, double width, std::vector<double> dash = {},
          bool roundCaps = false) {
    Mark m;
    m.kind = Mark::Kind::line;
    m.shape = std::move(shape);
    m.ink = ink;
    m.width = width;
    m.dash = std::move(dash);
    m.roundCaps = roundCaps;
    return m;
}

Mark roundLine(QPainterPath shape, Tint ink, double width) {
    return line(std::move(shape), ink, width, {}, true);
}

Mark taper(QPainterPath shape, Tint ink, double width) {
    Mark m;
    m.kind = Mark::Kind::taper;
    m.shape = std::move(shape);
    m.ink = ink;
    m.width = width;
    return m;
}

Mark tags(QPainterPath shape, Tint ink, double width, double length, double spacing, int side = 1) {
    Mark m;
    m.kind = Mark::Kind::tags;
    m.shape = std::move(shape);
    m.ink = ink;
    m.width = width;
    m.length = length;
    m.spacing = spacing;
    m.side = side;
    return m;
}

Mark hatch(QPainterPath area, Tint ink, double width, double spacing, double angle,
           std::vector<double> dash = {}, bool stagger = false) {
    Mark m;
    m.kind = Mark::Kind::hatch;
    m.shape = std::move(area);
    m.ink = ink;
    m.width = width;
    m.spacing = spacing;
    m.angle = angle;
    m.dash = std::move(dash);
    m.jitter = stagger ? 1 : 0;
    return m;
}

Mark dots(QPainterPath area, Tint ink, double diameter, double spacing, double jitter,
          unsigned seed = 1) {
    Mark m;
    m.kind = Mark::Kind::dots;
    m.shape = std::move(area);
    m.ink = ink;
    m.width = diameter;
    m.spacing = spacing;
    m.jitter = jitter;
    m.seed = seed;
    return m;
}

Mark triangles(QPainterPath area, Tint ink, double side, double spacing, double jitter,
               unsigned seed = 1) {
    Mark m = dots(std::move(area), ink, side, spacing, jitter, seed);
    m.kind = Mark::Kind::triangles;
    return m;
}

Mark beads(QPainterPath run, Tint ink, double diameter, double spacing) {
    Mark m = dots(std::move(run), ink, diameter, spacing, 0);
    m.kind = Mark::Kind::beads;
    return m;
}

// ---- Shared pieces.

// The solid "V" of a pit, its point down: the outer edges from (±half, top) to the point at
// `bottom`, the notch between the arms from (±notch, top) down to `notchDepth`.
QPainterPath solidVee(double half, double notch, double top, double bottom, double notchDepth) {
    return polygon(
        {{notch, top}, {half, top}, {0, bottom}, {-half, top}, {-notch, top}, {0, notchDepth}});
}

QPainterPath flippedUpsideDown(QPainterPath p) {
    return QTransform::fromScale(1, -1).map(p);
}

// The patch an area symbol is shown on.
const QPainterPath kPatch = blob(2.05, 1.6);

std::vector<Clip> makeTable() {
    return {
        // -- Landforms, brown. An index contour stands out between two ordinary contours
        // (0.14); a form line is dashed 2.5 / 0.25 between them.
        {"102",
         5,
         {line(wave(2.1, 0.5, -1.25), brown, 0.14), line(wave(2.1, 0.5), brown, 0.25),
          line(wave(2.1, 0.5, 1.25), brown, 0.14)}},
        {"103",
         5,
         {line(wave(2.1, 0.5, -1.25), brown, 0.14),
          line(bend(1.95, 0.35, 0.25), brown, 0.14, {2.5, 0.25}),
          line(wave(2.1, 0.5, 1.25), brown, 0.14)}},
        // Earth bank: the top line with tags down the slope.
        {"104",
         4,
         {line(bend(1.6, 0.35), brown, 0.25), tags(bend(1.6, 0.35), brown, 0.14, 0.6, 0.55)}},
        // Erosion gully: a heavy line drawn to a point at each end.
        {"107", 4, {taper(wave(1.6, 0.5), brown, 0.37)}},
        // Pit: a solid "V", 0.7 mm wide and 0.8 mm high.
        {"112", 1.8, {fill(solidVee(0.35, 0.154, -0.302, 0.489, 0.05), brown)}},
        // Broken ground: scattered dots.
        {"113", 4, {dots(blob(1.6, 1.3), brown, 0.21, 0.55, 0.35, 3)}},
        // Prominent landform feature: a small brown triangle, 0.59 mm a side, drawn 0.18.
        {"115", 1.8, {line(triangle(0.588), brown, 0.18)}},

        // -- Rock and boulders, black. An impassable cliff is a heavy line with tags; a
        // cliff a lighter line with round ends.
        {"201",
         4,
         {line(bend(1.6, 0.4), black, 0.4), tags(bend(1.6, 0.4), black, 0.18, 0.55, 0.45)}},
        {"202", 3, {roundLine(bend(1.05, 0.3), black, 0.25)}},
        // Rocky pit: a solid black "V", 0.7 mm wide and 0.8 mm high, its arms heavier than the
        // pit's.
        {"203", 1.8, {fill(solidVee(0.35, 0.175, -0.31, 0.49, 0.09), black)}},
        // Rocky pit or cave with a distinct entrance: the same solid "V" turned to the way in,
        // here its point up the page.
        {"203.2", 1.8, {fill(flippedUpsideDown(solidVee(0.35, 0.175, -0.31, 0.49, 0.09)), black)}},
        {"206",
         2.6,
         {fill(polygon({{-0.75, -0.25},
                        {-0.35, -0.62},
                        {0.3, -0.55},
                        {0.78, -0.1},
                        {0.55, 0.5},
                        {-0.1, 0.62},
                        {-0.7, 0.3}}),
               black)}},
        {"208", 4, {triangles(blob(1.6, 1.3), black, 0.6, 0.85, 0.12, 5)}},
        {"213", 5, {fill(kPatch, pct(Ink::yellow, 50)), dots(kPatch, black, 0.18, 0.5, 0.3, 7)}},
        {"214", 5, {fill(kPatch, pct(Ink::black, 30))}},
        // Trench: two thin lines side by side.
        {"215",
         4,
         {line(bend(1.6, 0.4, -0.22), black, 0.14), line(bend(1.6, 0.4, 0.22), black, 0.14)}},

        // -- Water and marsh, blue.
        {"301", 5, {fill(kPatch, blue), line(kPatch, black, 0.18)}},
        {"302", 5, {fill(kPatch, pct(Ink::blue, 50)), line(kPatch, blue, 0.1)}},
        {"303", 1.8, {fill(solidVee(0.35, 0.154, -0.302, 0.489, 0.05), blue)}},
        {"304", 5, {line(wave(2.0, 0.95), blue, 0.3)}},
        {"307", 5, {hatch(kPatch, blue, 0.25, 0.5, 0), line(kPatch, black, 0.18)}},
        {"308", 5, {hatch(kPatch, blue, 0.14, 0.4, 0)}},
        // Narrow marsh: a row of blue dots 0.25 mm across, 0.45 mm apart.
        {"309", 5, {beads(bend(1.9, 0.3, 0.3), blue, 0.25, 0.45)}},
        // Indistinct marsh: broken lines, each row's dashes shifted from the last.
        {"310", 5, {hatch(kPatch, blue, 0.14, 0.5, 0, {1.0, 0.35}, true)}},

        // -- Vegetation: yellow open land, white forest, green stripes for slower going.
        {"401", 5, {fill(kPatch, yellow)}},
        {"402", 5, {fill(kPatch, yellow), dots(kPatch, white, 0.65, 1.05, 0, 1)}},
        {"403", 5, {fill(kPatch, pct(Ink::yellow, 50))}},
        // Forest is the white of the paper: a legend's white box, its frame heavy enough to
        // stay in sight on a white tile at the smallest size a view shows.
        {"405", 5, {line(rect(3.8, 3.0), pct(Ink::black, 55), 0.14)}},
        // Green stripes for slow running, and stripes half as far apart for walking.
        {"407", 5, {hatch(kPatch, green, 0.12, 0.84, 90)}},
        {"409", 5, {hatch(kPatch, green, 0.14, 0.42, 90)}},
        {"412", 5, {fill(rect(3.9, 3.1), yellow), dots(rect(3.9, 3.1), black, 0.2, 0.75, 0, 1)}},
        // Boundaries between two fields, and between open land and forest.
        {"415",
         5,
         {fill(rect(3.9, 3.1), yellow),
          line(polyline({{-0.35, -1.55}, {0.35, 1.55}}), black, 0.14)}},
        {"416",
         5,
         {fill(polygon({{-1.95, -1.55}, {0.15, -1.55}, {-0.25, 0}, {0.35, 1.55}, {-1.95, 1.55}}),
               yellow),
          line(polyline({{0.15, -1.55}, {-0.25, 0}, {0.35, 1.55}}), green, 0.14, {0.75, 0.25})}},

        // -- Man-made features, black; olive for ground that shall not be entered.
        {"512",
         4,
         {line(wave(1.9, 0.25), blue, 0.3),
          line(polyline({{0, -1.8}, {0, 1.8}}), black, 0.25, {2.0, 0.25}),
          line(polyline({{-0.6, -0.75}, {-0.35, -0.5}, {-0.35, 0.5}, {-0.6, 0.75}}), black, 0.14),
          line(polyline({{0.6, -0.75}, {0.35, -0.5}, {0.35, 0.5}, {0.6, 0.75}}), black, 0.14)}},
        {"520", 5, {fill(rect(3.9, 3.0), olive)}},
        {"521",
         4,
         {fill(
              polygon({{-1.2, -0.8}, {1.2, -0.8}, {1.2, 0.8}, {0.1, 0.8}, {0.1, 0.1}, {-1.2, 0.1}}),
              pct(Ink::black, 65)),
          line(
              polygon({{-1.2, -0.8}, {1.2, -0.8}, {1.2, 0.8}, {0.1, 0.8}, {0.1, 0.1}, {-1.2, 0.1}}),
              black, 0.1)}},
        // High tower: a black dot 0.8 mm across on a cross 1.4 mm each way.
        {"524",
         2.2,
         {line(polyline({{-0.7, 0}, {0.7, 0}}), black, 0.16),
          line(polyline({{0, -0.7}, {0, 0.7}}), black, 0.16), fill(circle(0.4), black)}},

        // -- Course planning, purple, line width 0.35.
        {"701", 8.5, {line(moved(triangle(6.0), 0, 0.25), purple, 0.35)}},
        {"703", 7, {line(circle(2.5), purple, 0.35)}},
        {"706", 9, {line(circle(2.5), purple, 0.35), line(circle(3.5), purple, 0.35)}},
        // Out-of-bounds area: purple cross-hatching, both ways at 45°, 0.8 mm apart.
        {"709",
         5,
         {hatch(kPatch, purple, 0.25, 0.8, 45), hatch(kPatch, purple, 0.25, 0.8, -45),
          line(kPatch, purple, 0.25)}},
        // Crossing point: two arcs over a wall the course may cross only there.
        {"710",
         4,
         {line(bend(1.9, 0.1), black, 0.5),
          line(through({-0.62, -1.0}, {-0.3, 0}, {-0.62, 1.0}), purple, 0.35),
          line(through({0.62, -1.0}, {0.3, 0}, {0.62, 1.0}), purple, 0.35)}},
    };
}

}  // namespace

const std::vector<Clip>& isomClipTable() {
    static const std::vector<Clip> table = makeTable();
    return table;
}

}  // namespace korvalt::isom_clips
