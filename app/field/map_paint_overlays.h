#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/field/field_session.h"
#include "app/scenario/clear_area.h"
#include "app/view_models/map_painter_inputs.h"
#include "core/geo/similarity.h"
#include "core/models/analysis_models.h"
#include "core/models/pixel_track.h"

namespace korvalt {

class FieldController;

// The track segments and the overlays of the training modes and the play stage that the map
// painting hands over. The painting asks for them at every frame. While a controller assembles
// its frame (`MapOverlaySourceScope`) they answer from that controller's track module; outside
// one they answer empty (the analysed course as it is), and the painters leave those layers out.

// Makes `controller` the source of the builders below on this thread for the scope's life.
class MapOverlaySourceScope {
  public:
    explicit MapOverlaySourceScope(const FieldController& controller);
    ~MapOverlaySourceScope();
    MapOverlaySourceScope(const MapOverlaySourceScope&) = delete;
    MapOverlaySourceScope& operator=(const MapOverlaySourceScope&) = delete;

  private:
    const FieldController* previous_;
};

// Trust or speed segments of a pixel track up to `endSec` (its last point when none).
std::vector<ColoredPixelSegment> segmentsFromPixelTrack(const FieldSession& s,
                                                        std::span<const PixelTrackPoint> points,
                                                        std::optional<double> endSec,
                                                        bool speedColors);
// Trust or speed segments of the raw GPS run up to `endSec` (its last fix when none).
std::vector<ColoredPixelSegment> segmentsFromGpsTrack(const FieldSession& s,
                                                      const SimilarityTransform& transform,
                                                      std::optional<double> endSec,
                                                      bool speedColors);
// Dots every tick second along the points up to the playhead; empty when the ticks are off.
std::vector<Pixel> tickDotsFor(const FieldSession& s, std::span<const PixelTrackPoint> points,
                               std::optional<double> playheadSec);
// The course the analysis painting draws.
AnalysisCourse paintAnalysisCourse(const FieldSession& s);
std::vector<LandmarkSquareOverlay> landmarkSquareOverlays(const FieldSession& s);
std::vector<LandmarkSquareOverlay> memoryRecallLandmarkOverlays(const FieldSession& s);
std::vector<SupportFeatureCrossOverlay> supportFeatureCrossOverlays(const FieldSession& s);
std::vector<LandmarkSquareOverlay> markingMarkOverlays(const FieldSession& s);
std::optional<std::vector<Pixel>> extraOverlayPolyline(const FieldSession& s);
std::optional<ClearArea> corridorClearOverlay(const FieldSession& s);
std::optional<HomeRunFog> homeRunFogOverlay(const FieldSession& s);
std::vector<FitLockHandle> fitLockHandleOverlays(const FieldSession& s);
std::optional<std::pair<Pixel, Pixel>> highlightedLegPixels(const FieldSession& s);
std::optional<std::string> selectedLegLossLabel(const FieldSession& s);
bool selectedTargetNeedsTime(const FieldSession& s);

}  // namespace korvalt
