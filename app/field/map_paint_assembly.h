#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/field/compare_track.h"
#include "app/field/field_session.h"
#include "app/view_models/map_painter_inputs.h"
#include "core/geo/layout_sizes.h"
#include "core/models/pixel_track.h"

namespace korvalt {

// What the stage hands the painting at every frame: its size, the placement blink colour, the
// course-circle diameter D in image pixels and the drawing scale s (stage pixels per image
// pixel).
struct MapPaintFrame {
    ViewSize stage;
    std::uint32_t blinkColor = 0xFFFF0000;
    double circleDiameterPx = 0.0;
    double scale = 1.0;
    // Seconds of the local clock, for the own-position marker's colour.
    std::int64_t localSeconds = 0;
    // Georeference anchors placed (start, finish and enabled landmarks with a GPS position).
    int placedAnchors = 0;
};

// The frame's values for the session's view: D and s from its zoom and stage size, the blink
// colour from `blinkValue`.
MapPaintFrame mapPaintFrame(const FieldSession& s, ViewSize stage, double blinkValue,
                            std::int64_t localSeconds, int placedAnchors);

// The map-plan painting: the placement arrow, the runners and one PaintedModeTrack per drawn
// mode and compare track, with the overlays of the current cube.
AnalysisMapPainterInput analysisPaint(const FieldSession& s, const MapPaintFrame& frame);
// The GPS-fact painting (also used while no work mode is set): the placement tip, the trail, the
// runner ring or the own position with its heading and accuracy, or the off-map hint. Remembers
// the own-position pixel for the next frame's heading.
MapCanvasPainterInput gpsPaint(FieldSession& s, const MapPaintFrame& frame);

// The points with the session's GPS fit overlay applied (as they are when it is the identity).
std::vector<PixelTrackPoint> fittedTrackPoints(const FieldSession& s,
                                               std::span<const PixelTrackPoint> points);

}  // namespace korvalt
