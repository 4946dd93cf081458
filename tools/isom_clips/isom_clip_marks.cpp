#include "tools/isom_clips/isom_clip_marks.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace korvalt::isom_clips {

namespace {

QColor solidColour(Ink ink) {
    switch (ink) {
        case Ink::black:
            return {0, 0, 0};
        case Ink::brown:
            return {0xD1, 0x5C, 0x00};
        case Ink::blue:
            return {0x00, 0x9F, 0xE3};
        case Ink::yellow:
            return {0xFF, 0xB9, 0x33};
        case Ink::green:
            return {0x3C, 0xB5, 0x4A};
        case Ink::purple:
            return {0xBE, 0x2E, 0x9C};
        case Ink::olive:
            return {0x8E, 0x9A, 0x22};
        case Ink::white:
            return {0xFF, 0xFF, 0xFF};
    }
    return {0, 0, 0};
}

// The same scatter on every run and every machine: a small integer hash, not a library engine.
double scatter(unsigned seed, int i, int j, int which) {
    unsigned h = seed * 0x9E3779B1u ^ static_cast<unsigned>(i) * 0x85EBCA77u ^
                 static_cast<unsigned>(j) * 0xC2B2AE3Du ^
                 static_cast<unsigned>(which) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return (h & 0xFFFFFFu) / static_cast<double>(0x1000000u);
}

// Qt measures dashes in pen widths.
QVector<qreal> dashInWidths(const std::vector<double>& dash, double width) {
    QVector<qreal> out;
    for (double d : dash) {
        out.push_back(d / width);
    }
    return out;
}

QPen penFor(const Mark& m) {
    QPen pen(screenColour(m.ink), m.width);
    pen.setCapStyle(m.roundCaps ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(m.roundCaps ? Qt::RoundJoin : Qt::MiterJoin);
    if (!m.dash.empty()) {
        pen.setDashPattern(dashInWidths(m.dash, m.width));
    }
    return pen;
}

QPointF unitNormal(const QPainterPath& path, double t) {
    const double degrees = path.angleAtPercent(t);
    const double a = degrees * std::numbers::pi / 180.0;
    // angleAtPercent counts anticlockwise with y up; on a y-down page the tangent is (cos, -sin)
    // and its right-hand normal (-(-sin), cos) = (sin, cos).
    return {std::sin(a), std::cos(a)};
}

void paintTaper(QPainter& g, const Mark& m) {
    constexpr int steps = 96;
    QPolygonF left;
    QPolygonF right;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        // Full width over the middle, drawn to a point over the outer quarter at either end.
        const double ramp = std::min({1.0, t / 0.25, (1 - t) / 0.25});
        const double half = m.width / 2 * std::sqrt(std::max(0.0, ramp));
        const QPointF p = m.shape.pointAtPercent(t);
        const QPointF n = unitNormal(m.shape, t) * half;
        left << p - n;
        right << p + n;
    }
    QPolygonF outline = left;
    for (auto it = right.crbegin(); it != right.crend(); ++it) {
        outline << *it;
    }
    g.setPen(Qt::NoPen);
    g.setBrush(screenColour(m.ink));
    g.drawPolygon(outline);
}

void paintTags(QPainter& g, const Mark& m) {
    const double total = m.shape.length();
    QPen pen(screenColour(m.ink), m.width, Qt::SolidLine, Qt::FlatCap);
    g.setPen(pen);
    const int count = std::max(1, static_cast<int>(std::floor(total / m.spacing)));
    const double start = (total - (count - 1) * m.spacing) / 2;
    for (int i = 0; i < count; ++i) {
        const double t = m.shape.percentAtLength(start + i * m.spacing);
        const QPointF p = m.shape.pointAtPercent(t);
        g.drawLine(p, p + unitNormal(m.shape, t) * (m.side * m.length));
    }
}

// A row of dots along the run, as many as fit `spacing` apart, the row centred on the run.
void paintBeads(QPainter& g, const Mark& m) {
    const double total = m.shape.length();
    g.setPen(Qt::NoPen);
    g.setBrush(screenColour(m.ink));
    const int count = 1 + static_cast<int>(std::floor(total / m.spacing));
    const double start = (total - (count - 1) * m.spacing) / 2;
    for (int i = 0; i < count; ++i) {
        const QPointF p = m.shape.pointAtPercent(m.shape.percentAtLength(start + i * m.spacing));
        g.drawEllipse(p, m.width / 2, m.width / 2);
    }
}

void paintHatch(QPainter& g, const Mark& m) {
    g.save();
    g.setClipPath(m.shape, Qt::IntersectClip);
    const QRectF box = m.shape.boundingRect();
    const QPointF centre = box.center();
    const double reach = std::hypot(box.width(), box.height());
    g.translate(centre);
    g.rotate(m.angle);
    QPen pen = penFor(m);
    const int rows = static_cast<int>(std::ceil(reach / m.spacing));
    for (int r = -rows; r <= rows; ++r) {
        if (!m.dash.empty() && m.jitter > 0 && r % 2 != 0) {
            pen.setDashOffset((m.dash[0] + m.dash[1]) / 2 / m.width);
        } else {
            pen.setDashOffset(0);
        }
        g.setPen(pen);
        const double y = r * m.spacing;
        g.drawLine(QPointF(-reach, y), QPointF(reach, y));
    }
    g.restore();
}

// Grid places inside the shape, each nudged by up to `jitter` × `spacing`; every other row is
// shifted by half a place, as a screen of dots is laid.
template <class Each>
void forScatter(const Mark& m, Each each) {
    const QRectF box = m.shape.boundingRect();
    const double rowStep = m.spacing * std::sqrt(3.0) / 2;
    int row = 0;
    for (double y = box.top() + rowStep / 2; y < box.bottom(); y += rowStep, ++row) {
        int column = 0;
        const double shift = row % 2 == 0 ? 0 : m.spacing / 2;
        for (double x = box.left() + m.spacing / 4 + shift; x < box.right();
             x += m.spacing, ++column) {
            const QPointF place(
                x + (scatter(m.seed, row, column, 0) - 0.5) * 2 * m.jitter * m.spacing,
                y + (scatter(m.seed, row, column, 1) - 0.5) * 2 * m.jitter * m.spacing);
            if (m.shape.contains(place)) {
                each(place, scatter(m.seed, row, column, 2), scatter(m.seed, row, column, 3));
            }
        }
    }
}

void paintDots(QPainter& g, const Mark& m) {
    g.setPen(Qt::NoPen);
    g.setBrush(screenColour(m.ink));
    forScatter(m, [&](QPointF p, double, double) { g.drawEllipse(p, m.width / 2, m.width / 2); });
}

void paintTriangles(QPainter& g, const Mark& m) {
    g.setPen(Qt::NoPen);
    g.setBrush(screenColour(m.ink));
    forScatter(m, [&](QPointF p, double size, double turn) {
        const double side = m.width * (0.8 + 0.4 * size);
        const double radius = side / std::sqrt(3.0);
        QPolygonF triangle;
        for (int k = 0; k < 3; ++k) {
            const double a = turn * 2 * std::numbers::pi + k * 2 * std::numbers::pi / 3;
            triangle << p + QPointF(std::cos(a), std::sin(a)) * radius;
        }
        g.drawPolygon(triangle);
    });
}

// A dashed run ends in a full dash at both ends, as a mapper draws a short one: the dashes are
// stretched or shrunk by up to 15 % to fit a whole number, and otherwise centred on the run.
QPen runPen(const Mark& m) {
    QPen pen = penFor(m);
    if (m.dash.size() != 2) {
        return pen;
    }
    const double length = m.shape.length();
    const double dash = m.dash[0];
    const double gap = m.dash[1];
    const double count = std::round((length + gap) / (dash + gap));
    if (count >= 1) {
        const double stretch = (length + gap) / (count * (dash + gap));
        if (std::abs(stretch - 1) <= 0.15) {
            pen.setDashPattern(dashInWidths({dash * stretch, gap * stretch}, m.width));
            return pen;
        }
    }
    const double period = dash + gap;
    pen.setDashOffset(std::fmod(std::fmod(dash / 2 - length / 2, period) + period, period) /
                      m.width);
    return pen;
}

void paintMark(QPainter& g, const Mark& m) {
    switch (m.kind) {
        case Mark::Kind::fill:
            g.fillPath(m.shape, screenColour(m.ink));
            break;
        case Mark::Kind::line:
            g.strokePath(m.shape, runPen(m));
            break;
        case Mark::Kind::taper:
            paintTaper(g, m);
            break;
        case Mark::Kind::tags:
            paintTags(g, m);
            break;
        case Mark::Kind::hatch:
            paintHatch(g, m);
            break;
        case Mark::Kind::dots:
            paintDots(g, m);
            break;
        case Mark::Kind::triangles:
            paintTriangles(g, m);
            break;
        case Mark::Kind::beads:
            paintBeads(g, m);
            break;
    }
}

}  // namespace

QColor screenColour(Tint tint) {
    const QColor solid = solidColour(tint.ink);
    const double p = std::clamp(tint.percent, 0, 100) / 100.0;
    const auto mix = [p](int c) { return static_cast<int>(std::lround(c * p + 255 * (1 - p))); };
    return {mix(solid.red()), mix(solid.green()), mix(solid.blue())};
}

QImage renderClip(const Clip& clip, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    g.translate(side / 2.0, side / 2.0);
    g.scale(side / clip.spanMm, side / clip.spanMm);
    for (const Mark& m : clip.marks) {
        paintMark(g, m);
    }
    return image;
}

}  // namespace korvalt::isom_clips
