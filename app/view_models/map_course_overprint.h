#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/view_models/map_paint_geometry.h"
#include "core/geo/pixel.h"
#include "core/models/analysis_models.h"
#include "core/models/course_state.h"

// The course overprint of both map painters worked out without Qt: which legs, symbols, rings
// and numbers there are, where, and in which colour and width. The two painters differ on
// purpose: the analysis view joins a lone start to the finish, rings the selected target and
// aims the start triangle at the first control; the canvas, which shows a course still being
// placed, aims it at the finish and draws no leg for start and finish alone.
namespace korvalt {

// A stroke width for the overprint's lines and outlines, and for a selection ring.
double courseStrokeWidth(double diameterPx, double zoom);
double selectionRingWidth(double diameterPx, double zoom);
// The size of a control number or a canvas landmark label.
double controlNumberSize(double diameterPx, double zoom);

struct OverprintControl {
    Pixel center;
    // The leg drawn just before this control (canvas only).
    std::optional<MapLeg> legIn;
    // The outline: red, or the selection ring.
    MapStroke outline;
    std::string number;
    Pixel numberCenter;
};

// Start or finish. The fill is the end's colour at alpha 0.15; the outline is that colour, or the
// selection ring on a selected finish.
struct OverprintEnd {
    Pixel center;
    std::uint32_t fill = 0;
    MapStroke outline;
};

struct CourseOverprint {
    // Fill of the controls, and the stroke of the legs.
    std::uint32_t controlFill = 0;
    MapStroke legStroke;
    // Drawn first, under every symbol (analysis).
    std::vector<MapLeg> legs;
    std::optional<OverprintEnd> start;
    // The direction of the start triangle's first vertex.
    double startDirectionRad = 0.0;
    std::vector<OverprintControl> controls;
    std::optional<OverprintEnd> finish;
    // The canvas draws the finish before the controls, the analysis view after them.
    bool finishBeforeControls = false;
    // The leg from the last control to the finish, drawn after the controls (canvas).
    std::optional<MapLeg> lastLeg;
};

struct AnalysisSelection {
    std::optional<int> controlIndex;
    bool needsTime = false;
};

CourseOverprint analysisCourseOverprint(const AnalysisCourse& course, double diameterPx,
                                        double zoom, AnalysisSelection selection,
                                        bool startGpsBound, bool finishGpsBound);

// The end's outline colour: red when tied to a GPS fix, else yellow.
std::uint32_t courseEndColor(bool gpsBound);
// Fixed in the gpsFact mode with a plausible GPS position.
bool canvasEndGpsBound(const MapEntity& end);

// The number the canvas shows for a control, and the direction it sits in.
std::string canvasControlNumber(const ControlEntity& control);
double canvasControlNumberAngle(const ControlEntity& control);

CourseOverprint canvasCourseOverprint(const CourseState& course, double diameterPx, double zoom);

}  // namespace korvalt
