/*
 * Holds the arithmetic behind the map drawing: stroke sizes, colours with alpha, track filtering,
 * and the corners of legs, triangles, squares and arrows. Results are in image pixels, with y
 * growing downward. Most sizes go through mapSize, which divides by the zoom, so zoomDrawsOverlays
 * has to accept the zoom before the others are used. Every function depends on its arguments and
 * fixed constants alone, so call order does not matter otherwise.
 */
#include "app/view_models/map_paint_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace korvalt {

bool zoomDrawsOverlays(double zoom) {
    return std::isfinite(zoom) && zoom > 1e-12;
}

// For 2 screen pixels, fraction 0.08 and D = 50, zoom 1 gives max(2, 4) = 4, and zoom 0.25 gives
// max(8, 4) = 8.
double mapSize(double screenPx, double zoom, double diameterFraction, double diameterPx) {
    return std::max(screenPx / zoom, diameterFraction * diameterPx);
}

std::uint32_t colorAtAlpha(std::uint32_t argb, double alpha) {
    // A non-finite alpha becomes fully opaque, since clamp would let NaN through to lround. Alpha
    // 0.15 gives 38.25, rounded to 38, so 0xFFFF0000 turns into 0x26FF0000.
    const double clamped = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
    const auto a = static_cast<std::uint32_t>(std::lround(clamped * 255.0));
    return (a << 24) | (argb & 0x00FFFFFFu);
}

std::vector<Pixel> visibleTrackPixels(std::span<const PixelTrackPoint> points,
                                      std::optional<double> playheadSec) {
    std::vector<Pixel> visible;
    visible.reserve(points.size());
    const double until = playheadSec ? *playheadSec + 1e-6 : 0.0;
    for (const PixelTrackPoint& p : points) {
        // The negated comparison also drops points whose time is NaN, but only when a playhead is
        // set; without one the time is not looked at.
        if (playheadSec && !(p.tSec <= until)) {
            continue;
        }
        if (std::isfinite(p.x) && std::isfinite(p.y)) {
            visible.push_back({p.x, p.y});
        }
    }
    return visible;
}

// A plain track gets the wide line, a dimmed one with segments a line half that fraction under
// them, and an undimmed one with segments no line at all.
TrackStrokes analysisTrackStrokes(const PaintedModeTrack& track, double diameterPx, double zoom) {
    const bool hasSegments = track.speedSegments && !track.segments.empty();
    const std::uint32_t lineColor = track.dimmed ? colorAtAlpha(track.color, 0.35) : track.color;
    TrackStrokes strokes;
    if (!hasSegments) {
        strokes.polyline = MapStroke{lineColor, mapSize(1.5, zoom, 0.12, diameterPx)};
    } else if (track.dimmed) {
        strokes.polyline = MapStroke{lineColor, mapSize(1.5, zoom, 0.06, diameterPx)};
    }
    strokes.segmentWidth = mapSize(1.2, zoom, hasSegments ? 0.11 : 0.07, diameterPx);
    if (track.dimmed) {
        strokes.segmentAlpha = 0.4;
    }
    return strokes;
}

CanvasTrackStrokes canvasTrackStrokes(bool segmentsOn, bool hasSegments, double diameterPx,
                                      double zoom) {
    CanvasTrackStrokes strokes;
    if (segmentsOn && hasSegments) {
        strokes.path = {colorAtAlpha(kCanvasTrailArgb, 0.35), mapSize(1.0, zoom, 0.06, diameterPx)};
    } else {
        strokes.path = {kCanvasTrackArgb, mapSize(1.5, zoom, 0.12, diameterPx)};
    }
    // The width depends on segmentsOn alone, while the grey path above also needs segments to
    // exist.
    strokes.segmentWidth = mapSize(1.2, zoom, segmentsOn ? 0.11 : 0.07, diameterPx);
    return strokes;
}

double tickDotRadius(double diameterPx, double zoom) {
    return mapSize(1.5, zoom, 0.04, diameterPx);
}

std::optional<MapLeg> circleEdgeLeg(const Pixel& a, const Pixel& b, double r) {
    if (!isFinitePixel(a) || !isFinitePixel(b)) {
        return std::nullopt;
    }
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double d = std::hypot(dx, dy);
    // Written as a negation so that a NaN distance is refused too. The lower bound still matters
    // when r is 0, where it keeps the divisions below away from zero.
    if (!(d >= 1e-6) || d <= 2.0 * r) {
        return std::nullopt;
    }
    const double ux = dx / d;
    const double uy = dy / d;
    // Centres (0, 0) and (100, 0) with r = 10 give a leg from (10, 0) to (90, 0).
    return MapLeg{{a.x + ux * r, a.y + uy * r}, {b.x - ux * r, b.y - uy * r}};
}

Pixel pointAtAngle(const Pixel& center, double distance, double angleRad) {
    return {center.x + distance * std::cos(angleRad), center.y + distance * std::sin(angleRad)};
}

// Control 1 lands at about 137.5°, left of and below the centre because y points down; control 2
// lands at about 275°, almost straight above.
double controlNumberAngle(int n) {
    return n * kControlNumberAngleStep;
}

double directionToward(const Pixel& from, const std::optional<Pixel>& to) {
    if (!to) {
        return -std::numbers::pi / 2.0;
    }
    return std::atan2(to->y - from.y, to->x - from.x);
}

// The vertices are 120° apart. At −π/2 the first is at the top and the others lie r / 2 below the
// centre.
std::array<Pixel, 3> startTriangle(const Pixel& center, double r, double angleRad) {
    constexpr double third = 2.0 * std::numbers::pi / 3.0;
    return {pointAtAngle(center, r, angleRad), pointAtAngle(center, r, angleRad + third),
            pointAtAngle(center, r, angleRad + 2.0 * third)};
}

SquareMarker squareMarker(const Pixel& center, double diameterPx, double zoom, double strokeScale) {
    // A square of this side has diagonal D, so its corners lie on the control circle. With D = 50
    // the side is about 35.4, and the label offset of 17.5 falls almost on the top-right corner.
    const double side = diameterPx / std::numbers::sqrt2;
    return SquareMarker{
        .topLeft = {center.x - side / 2.0, center.y - side / 2.0},
        .side = side,
        .strokeWidth = mapSize(1.2, zoom, 0.08 * strokeScale, diameterPx),
        .labelBottomLeft = {center.x + 0.35 * diameterPx, center.y - 0.35 * diameterPx},
    };
}

std::array<Pixel, 4> arrowShape(const Pixel& tip, double lengthPx,
                                std::optional<double> headingRad) {
    const double s = lengthPx;
    const std::array<Pixel, 4> local = {Pixel{0.0, 0.0}, Pixel{-0.35 * s, s}, Pixel{0.0, 0.7 * s},
                                        Pixel{0.35 * s, s}};
    // The shape points up (−y); a heading turns it by heading + π/2, clockwise on screen.
    const double turn = headingRad ? *headingRad + std::numbers::pi / 2.0 : 0.0;
    const double c = std::cos(turn);
    const double sn = std::sin(turn);
    std::array<Pixel, 4> out;
    // Rotates about the tip, which is the local origin and so stays put. Heading 0 gives a quarter
    // turn: the barbs move from below the tip to its left, and the arrow points along +x.
    for (std::size_t i = 0; i < local.size(); ++i) {
        out[i] = {tip.x + local[i].x * c - local[i].y * sn,
                  tip.y + local[i].x * sn + local[i].y * c};
    }
    return out;
}

double arrowOutlineWidth(double lengthPx, double zoom) {
    return std::max(1.0 / zoom, 0.06 * lengthPx);
}

std::string offMapDistanceText(double distanceM) {
    if (!(distanceM >= 0.05)) {
        return "0 m";
    }
    if (std::isinf(distanceM)) {
        return "∞ m";
    }
    char text[400];
    // Rounding beforehand settles ties, as printf usually turns 2.5 into 2 where round gives 3.
    // The largest finite double has 309 digits, so the buffer holds any result.
    std::snprintf(text, sizeof text, "%.0f m", std::round(distanceM));
    return text;
}

// Below a zoom of 8 / 9 the screen size wins: zoom 0.5 gives 16, zoom 2 gives 9.
double supportCrossLabelSize(double zoom) {
    return std::max(8.0 / zoom, 9.0);
}

std::optional<double> accuracyDiskRadius(std::optional<double> accuracyRadiusPx) {
    if (accuracyRadiusPx && std::isfinite(*accuracyRadiusPx) && *accuracyRadiusPx > 0.0) {
        return accuracyRadiusPx;
    }
    return std::nullopt;
}

}  // namespace korvalt
