#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "app/scenario/clear_area.h"
#include "app/view_models/map_painter_inputs.h"
#include "core/geo/pixel.h"
#include "core/models/analysis_models.h"

namespace korvalt {

// Every list the track module builds for one frame of the map stage, ready for the painters'
// inputs. Built once per change of the session: a frame asked for again with nothing changed (a
// blink tick) reuses these.
struct MapOverlayLists {
    std::vector<ColoredPixelSegment> gpsSegments;
    std::vector<Pixel> gpsTickDots;
    std::vector<LandmarkSquareOverlay> landmarkSquares;
    std::vector<LandmarkSquareOverlay> memoryRecallSquares;
    std::vector<LandmarkSquareOverlay> markingSquares;
    std::vector<SupportFeatureCrossOverlay> supportCrosses;
    AnalysisCourse paintCourse;
    std::optional<std::vector<Pixel>> extraPolyline;
    std::optional<ClearArea> clearArea;
    std::optional<HomeRunFog> fog;
    std::vector<FitLockHandle> fitLockHandles;
    std::optional<std::pair<Pixel, Pixel>> highlightedLeg;
    bool selectedTargetNeedsTime = false;
};

}  // namespace korvalt
