// Placeholders of the segment and overlay builders: each keeps its final name and answers what
// a session without those layers answers, so the module that builds them replaces this file
// without touching the painting.

#include "app/field/map_paint_overlays.h"

#include "core/geo/pace_along_track.h"

namespace korvalt {

std::vector<ColoredPixelSegment> segmentsFromPixelTrack(const FieldSession&,
                                                        std::span<const PixelTrackPoint>,
                                                        std::optional<double>, bool) {
    return {};
}

std::vector<ColoredPixelSegment> segmentsFromGpsTrack(const FieldSession&,
                                                      const SimilarityTransform&,
                                                      std::optional<double>, bool) {
    return {};
}

std::vector<Pixel> tickDotsFor(const FieldSession& s, std::span<const PixelTrackPoint> points,
                               std::optional<double> playheadSec) {
    const double step = s.show.rgVizPrefs.tickSec;
    if (!(step > 0.0)) {
        return {};
    }
    return tickDotsAlongTrack(points, playheadSec, step);
}

const AnalysisCourse& paintAnalysisCourse(const FieldSession& s) {
    return s.course.analysisCourse;
}

std::vector<LandmarkSquareOverlay> landmarkSquareOverlays(const FieldSession&) {
    return {};
}

std::vector<LandmarkSquareOverlay> memoryRecallLandmarkOverlays(const FieldSession&) {
    return {};
}

std::vector<SupportFeatureCrossOverlay> supportFeatureCrossOverlays(const FieldSession&) {
    return {};
}

std::vector<LandmarkSquareOverlay> markingMarkOverlays(const FieldSession&) {
    return {};
}

std::optional<std::vector<Pixel>> extraOverlayPolyline(const FieldSession&) {
    return std::nullopt;
}

std::optional<ClearArea> corridorClearOverlay(const FieldSession&) {
    return std::nullopt;
}

std::optional<HomeRunFog> homeRunFogOverlay(const FieldSession&) {
    return std::nullopt;
}

std::vector<FitLockHandle> fitLockHandleOverlays(const FieldSession&) {
    return {};
}

std::optional<std::pair<Pixel, Pixel>> highlightedLegPixels(const FieldSession&) {
    return std::nullopt;
}

std::optional<std::string> selectedLegLossLabel(const FieldSession&) {
    return std::nullopt;
}

bool selectedTargetNeedsTime(const FieldSession&) {
    return false;
}

}  // namespace korvalt
