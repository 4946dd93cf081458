#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/view_models/map_painter_inputs.h"
#include "core/geo/pixel.h"
#include "core/models/pixel_track.h"

// The drawing rules both map painters share, without Qt: sizes, colours, which points show, where
// legs, numbers, markers and arrows go. The painters turn the results into strokes and fills.
namespace korvalt {

// Fixed colours of the map overprint.
inline constexpr std::uint32_t kMapTextBackgroundArgb = 0xB3FFFFFF;  // white at 70 %
inline constexpr std::uint32_t kMapOutlineArgb = 0xDD000000;         // black at 87 %
inline constexpr std::uint32_t kCourseArgb = 0xFFFF0000;
// Start and finish not tied to a GPS fix; also the ring of a selected target that lacks a time.
inline constexpr std::uint32_t kCourseUnboundEndArgb = 0xFFFFD600;
inline constexpr std::uint32_t kSelectedNeedsTimeArgb = 0xFFFFD600;
inline constexpr std::uint32_t kSelectedTimedArgb = 0xFF00E676;
inline constexpr std::uint32_t kTickDotArgb = 0xFF212121;
// The off-map hint, the runner ring, the home-run position and the support crosses.
inline constexpr std::uint32_t kMapHintArgb = 0xFFFF6D00;
inline constexpr std::uint32_t kHighlightedLegArgb = 0xFFE040FB;
inline constexpr std::uint32_t kHighlightedLegLabelArgb = 0xFF6A1B9A;
inline constexpr std::uint32_t kExtraPolylineArgb = 0xFFAB47BC;
inline constexpr std::uint32_t kCorridorFogArgb = 0xCC000000;
inline constexpr std::uint32_t kHomeRunFogArgb = 0xFF000000;
inline constexpr std::uint32_t kFitLockLockedArgb = 0xFFE53935;
inline constexpr std::uint32_t kFitLockFreeArgb = 0xFF43A047;
inline constexpr std::uint32_t kCanvasTrailArgb = 0xFF9E9E9E;
inline constexpr std::uint32_t kCanvasTrackArgb = 0xFF1565C0;

// Weights of the overprint's texts.
inline constexpr int kMapTextWeightBold = 700;
inline constexpr int kMapTextWeightLabel = 600;

// The angle step between the numbers of consecutive controls, so neighbours rarely collide.
inline constexpr double kControlNumberAngleStep = 2.399963;

// Zooms that are not a finite number above 1e-12 show the map image alone.
bool zoomDrawsOverlays(double zoom);

// The larger of `screenPx` / zoom and `diameterFraction` × D: a size on the map that grows with
// the map when zoomed in but is never less than `screenPx` on screen.
double mapSize(double screenPx, double zoom, double diameterFraction, double diameterPx);

// `argb` with its alpha replaced by round(alpha × 255); alpha is clamped to [0, 1].
std::uint32_t colorAtAlpha(std::uint32_t argb, double alpha);

// A stroke on the map: colour and width in image pixels.
struct MapStroke {
    std::uint32_t color = 0;
    double width = 0.0;
    bool operator==(const MapStroke&) const = default;
};

// The points of a track that are drawn: all of them, or those up to the playhead (with 1e-6 s
// to spare). Points with a coordinate that is not a finite number are left out.
std::vector<Pixel> visibleTrackPixels(std::span<const PixelTrackPoint> points,
                                      std::optional<double> playheadSec);

// How the analysis painter strokes one track.
struct TrackStrokes {
    // The track's line; none when its speed segments replace it.
    std::optional<MapStroke> polyline;
    double segmentWidth = 0.0;
    // The alpha every segment colour takes (a dimmed track); none keeps the segment's own.
    std::optional<double> segmentAlpha;
};
TrackStrokes analysisTrackStrokes(const PaintedModeTrack& track, double diameterPx, double zoom);

// How the canvas strokes its recorded track (drawn only with two points or more) and its trail
// segments.
struct CanvasTrackStrokes {
    MapStroke path;
    double segmentWidth = 0.0;
};
CanvasTrackStrokes canvasTrackStrokes(bool segmentsOn, bool hasSegments, double diameterPx,
                                      double zoom);

double tickDotRadius(double diameterPx, double zoom);

// A straight leg between two circle edges.
struct MapLeg {
    Pixel from;
    Pixel to;
};

// The leg between circles of radius r around `a` and `b`: from `a` moved r toward `b` to `b`
// moved r toward `a`. None when the centres are closer than 1e-6 or the circles touch or overlap.
std::optional<MapLeg> circleEdgeLeg(const Pixel& a, const Pixel& b, double r);

// The point `distance` from `center` in direction `angleRad` (y downward).
Pixel pointAtAngle(const Pixel& center, double distance, double angleRad);

// Where a number label goes: D from the control's centre, in direction n × 2.399963.
double controlNumberAngle(int n);

// Atan2 of the step from `from` to `to`; straight up (−π/2) without a target.
double directionToward(const Pixel& from, const std::optional<Pixel>& to);

// The start triangle: inscribed in the circle of radius r around `center`, one vertex in
// direction `angleRad`.
std::array<Pixel, 3> startTriangle(const Pixel& center, double r, double angleRad);

// A square marker: the outlined square of side D / √2 around the marker and, for the analysis
// painter, where its label's bottom-left corner goes.
struct SquareMarker {
    Pixel topLeft;
    double side = 0.0;
    double strokeWidth = 0.0;
    Pixel labelBottomLeft;
};
SquareMarker squareMarker(const Pixel& center, double diameterPx, double zoom, double strokeScale);

// The arrow of runners, placement and own position: its tip on `tip`, `lengthPx` long in image
// pixels, pointing along `headingRad` or straight up without one. Corners in drawing order: tip,
// left barb, notch, right barb.
std::array<Pixel, 4> arrowShape(const Pixel& tip, double lengthPx,
                                std::optional<double> headingRad);
// The arrow's outline width.
double arrowOutlineWidth(double lengthPx, double zoom);

// The off-map hint's distance: whole metres rounded half away from zero, "0 m" under 0.05 m (and
// for a distance that is not a number).
std::string offMapDistanceText(double distanceM);

// Support-feature crosses: half the arm on the map, fixed at every zoom, and the label size that
// never drops below 9 image pixels.
inline constexpr double kSupportCrossHalfArmPx = 1.5;
double supportCrossLabelSize(double zoom);

// The accuracy disk's radius when there is one to draw: finite and above 0.
std::optional<double> accuracyDiskRadius(std::optional<double> accuracyRadiusPx);

}  // namespace korvalt
