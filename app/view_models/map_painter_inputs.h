#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/scenario/clear_area.h"
#include "base/seams/image_decoder.h"
#include "core/geo/off_map_hint.h"
#include "core/geo/pixel.h"
#include "core/models/analysis_models.h"
#include "core/models/course_state.h"
#include "core/models/pixel_track.h"

// What the two map painters draw in one frame. The field screen fills these plain records for
// every frame; the painters only read them. Positions are map-image pixels, colours 0xAARRGGBB,
// sizes "on screen" are logical pixels before the zoom.
namespace korvalt {

// Sizes the field screen passes: 2 mm and 4 mm at 160 pixels per inch.
inline constexpr double kMapArrowSizeScreenPx = 12.598425196850393;
inline constexpr double kMapRunnerRingSizeScreenPx = 12.598425196850393;
inline constexpr double kMapReferenceSizeScreenPx = 25.196850393700785;

// One straight coloured piece of a track (a speed or trust colour, ready-made).
struct ColoredPixelSegment {
    Pixel a;
    Pixel b;
    std::uint32_t color = 0xFF000000;

    bool operator==(const ColoredPixelSegment&) const = default;
};

// One square marker: a memory-recall or marking square, or a landmark on the canvas.
struct LandmarkSquareOverlay {
    Pixel pixel;
    std::uint32_t color = 0xFF000000;
    // 1.0 for memory-recall squares and ordinary landmarks, 1.2 for marking marks and landmarks
    // used in the transform.
    double strokeScale = 1.0;
    std::optional<std::string> label;
    // Where the canvas puts the label; the analysis painter does not use it.
    std::optional<double> labelAngleRad;

    bool operator==(const LandmarkSquareOverlay&) const = default;
};

// One support-feature cross; the pending cross has no ISOM code yet.
struct SupportFeatureCrossOverlay {
    Pixel point;
    bool isCurrentTarget = false;
    std::optional<std::string> isomCode;

    bool operator==(const SupportFeatureCrossOverlay&) const = default;
};

// One track as the analysis painter draws it.
struct PaintedModeTrack {
    // Ordered by time.
    std::vector<PixelTrackPoint> points;
    std::uint32_t color = 0xFF000000;
    // When set, only the points up to this second are drawn.
    std::optional<double> playheadSec;
    std::optional<Pixel> runnerPixel;
    // Radians in the image frame: 0 = +x, π/2 = +y (downward).
    std::optional<double> headingRad;
    std::vector<ColoredPixelSegment> segments;
    // Text beside the runner.
    std::optional<std::string> label;
    std::vector<Pixel> tickDots;
    // The segments replace the plain line.
    bool speedSegments = false;
    // Drawn faded: a comparison track.
    bool dimmed = false;
    // The runner is a disk rather than an arrow.
    bool runnerDisk = false;

    bool operator==(const PaintedModeTrack&) const = default;
};

// The half-disc in front of the home-run runner that the fog leaves open.
struct HomeRunFog {
    double directionRad = 0.0;
    Pixel me;
    double radiusPx = 0.0;

    bool operator==(const HomeRunFog&) const = default;
};

// A georeference fit-lock handle on one course point.
struct FitLockHandle {
    int index = 0;
    bool locked = false;
    Pixel pixel;

    bool operator==(const FitLockHandle&) const = default;
};

// The map stage in the mapPlan mode: course analysis, replay and the training-mode overlays.
struct AnalysisMapPainterInput {
    DecodedImage image;
    AnalysisCourse course;
    // D, the control-circle diameter in image pixels.
    double circleDiameterPx = 0.0;
    std::optional<Pixel> placementPixel;
    double arrowSizeScreenPx = kMapArrowSizeScreenPx;
    // Screen pixels per image pixel.
    double zoom = 1.0;
    // The placement arrow and the north axis.
    std::uint32_t placementColor = 0xFF000000;
    // In drawing order.
    std::vector<PaintedModeTrack> modeTracks;
    // Index into course.controls of the selected control or finish.
    std::optional<int> selectedControlIndex;
    // The selected target still lacks a time.
    bool selectedNeedsTime = false;
    // The end was fixed in GPS mode and its GPS position is plausible.
    bool startGpsBound = false;
    bool finishGpsBound = false;
    std::optional<OffMapEdgeHint> offMapHint;
    double referenceSizeScreenPx = kMapReferenceSizeScreenPx;
    // Memory-recall squares.
    std::vector<LandmarkSquareOverlay> landmarkSquares;
    std::vector<SupportFeatureCrossOverlay> supportCrosses;
    // Turn of the map image in degrees about `rotationPivot`; the overlays are already given in
    // the turned frame.
    double rotationDeg = 0.0;
    // Also the point of the north axis.
    std::optional<Pixel> rotationPivot;
    bool showNorthAxis = false;
    double imageWidthPx = 0.0;
    double imageHeightPx = 0.0;
    std::optional<HomeRunFog> homeRunFog;
    // What the corridor or window fog leaves clear.
    std::optional<ClearArea> corridorClearPath;
    std::optional<std::vector<Pixel>> extraPolyline;
    std::vector<LandmarkSquareOverlay> markingSquares;
    // Leg start and leg end of the leg picked in the leg analysis.
    std::optional<std::pair<Pixel, Pixel>> highlightedLeg;
    std::optional<std::string> highlightedLegLabel;
    std::vector<FitLockHandle> fitLockHandles;

    bool operator==(const AnalysisMapPainterInput&) const = default;
};

// The map stage in the gpsFact mode, and before a work mode is chosen: the course as placed, the
// recorded track and the own position.
struct MapCanvasPainterInput {
    DecodedImage image;
    CourseState course;
    // D, the control-circle diameter in image pixels.
    double circleDiameterPx = 0.0;
    std::optional<Pixel> runnerPixel;
    bool showRunnerRing = false;
    std::optional<OffMapEdgeHint> offMapHint;
    std::optional<Pixel> placementPixel;
    double arrowSizeScreenPx = kMapArrowSizeScreenPx;
    double runnerRingSizeScreenPx = kMapRunnerRingSizeScreenPx;
    double referenceSizeScreenPx = kMapReferenceSizeScreenPx;
    // Screen pixels per image pixel.
    double zoom = 1.0;
    std::uint32_t placementColor = 0xFF000000;
    // The recorded track, in order.
    std::vector<Pixel> trackPixels;
    std::vector<ColoredPixelSegment> trailSegments;
    std::vector<Pixel> tickDots;
    // Coloured segments are in use: the track path is drawn as a thin grey trail under them.
    bool segmentsOn = false;
    std::vector<LandmarkSquareOverlay> landmarkSquares;
    bool showTrack = false;
    std::optional<Pixel> mePixel;
    // Radians in the image frame.
    std::optional<double> headingRad;
    std::uint32_t meColor = 0xFF000000;
    // GPS accuracy as a radius in image pixels.
    std::optional<double> accuracyRadiusPx;

    bool operator==(const MapCanvasPainterInput&) const = default;
};

}  // namespace korvalt
