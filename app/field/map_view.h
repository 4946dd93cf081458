#pragma once

#include <optional>

#include "app/field/field_session.h"
#include "core/geo/layout_sizes.h"
#include "core/geo/map_pan.h"
#include "core/geo/pixel.h"

namespace korvalt {

// A position or a movement on the stage, in logical screen pixels.
struct StageOffset {
    double dx = 0.0;
    double dy = 0.0;

    StageOffset operator+(const StageOffset& o) const { return {dx + o.dx, dy + o.dy}; }
    StageOffset operator-(const StageOffset& o) const { return {dx - o.dx, dy - o.dy}; }
    double length() const;
    bool operator==(const StageOffset&) const = default;
};

// Where the fitted, zoomed map image lies in the stage.
struct MapLayout {
    double drawnHeight = 0.0;
    double drawnWidth = 0.0;
    // The scale at which the whole image fits the stage.
    double fit = 0.0;
    double left = 0.0;
    double top = 0.0;
    // Image pixels to stage pixels.
    double zoom = 1.0;
    double scale() const { return fit * zoom; }
};

// Zoom bounds and the step of one key press or one wheel notch.
inline constexpr double kMinZoom = 1.0;
inline constexpr double kMaxZoom = 16.0;
inline constexpr double kZoomInStep = 1.25;
inline constexpr double kZoomOutStep = 0.8;
// Zoom changes below this are not worth a state change.
inline constexpr double kZoomEpsilon = 0.001;

// The map image and the view onto it, answered for one stage size. The functions that change
// the view change only zoom, pan or tip.
bool mapHasImage(const FieldSession::MapView& map);
MapLayout layout(const FieldSession::MapView& map, ViewSize stage);
// None without an image or off the image; the image edges count as on it.
std::optional<Pixel> stageToImage(const FieldSession::MapView& map, StageOffset at, ViewSize stage);
// Never off the image: each axis is clamped to [0, size].
Pixel stageToImageClamped(const FieldSession::MapView& map, StageOffset at, ViewSize stage);
StageOffset imageToStage(const FieldSession::MapView& map, const Pixel& pixel, ViewSize stage);
// Zero without an image or with a size that is not positive.
PanOffset clampedPan(const FieldSession::MapView& map, PanOffset pan, ViewSize stage,
                     std::optional<double> zoom = std::nullopt);
// Zooms about the point `anchor` (the stage centre when none): the image point under it stays
// there unless the clamp moves the image.
void applyZoom(FieldSession::MapView& map, ViewSize stage, double zoom,
               std::optional<StageOffset> anchor = std::nullopt);
// One key press (or wheel notch) of zoom; does nothing without an image or a stage size, and
// at the bounds. `anchor` as for applyZoom. True when the zoom changed.
bool nudgeZoomKeyboard(FieldSession::MapView& map, bool zoomIn,
                       std::optional<StageOffset> anchor = std::nullopt);
// The course-circle diameter in stage pixels: 4 mm at 160 ppi, growing with the zoom to 7 mm.
double courseCircleStageDiameter(double zoom);
// The same diameter in image pixels for the given stage; the R fallback applies when the
// stage is unknown, the image size not positive or the scale degenerate (doubled).
double courseCircleImageDiameter(const FieldSession::MapView& map);
// R, the radius by which marks, landmarks, leg targets and fit-lock handles are hit.
double markerRadiusImagePx(const FieldSession::MapView& map);
bool tipInMarkerBounds(const Pixel& pixel, const Pixel& mark, double radius);
// The nearest mark holding `pixel`: the analysed course's start and controls, then the placed
// course's start, finish and controls; the earlier candidate wins a tie. The mark's own pixel.
std::optional<Pixel> hitCourseMarkPixel(const AnalysisCourse& analysis, const CourseState& course,
                                        const Pixel& pixel, double radius);
// Moves the tip by a stage movement, never off the image. Nothing without a tip or an image.
void movePlacementByStageDelta(FieldSession::MapView& map, StageOffset delta, ViewSize stage);

}  // namespace korvalt
