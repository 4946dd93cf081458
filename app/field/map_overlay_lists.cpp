// One frame's worth of the track module's lists, kept until the session changes. The blink runs
// every 250 ms while the map stage is shown and changes nothing the builders read, so its frames
// take the lists built before instead of walking a long track again.

#include "app/field/field_controller.h"

namespace korvalt {

const MapOverlayLists& FieldController::mapOverlayLists(GpsSegmentOptions gps) const {
    const MapOverlayKey key{.revision = s_.revision,
                            .endSec = gps.endSec,
                            .speedColor = gps.speedColor,
                            .playTSec = s_.show.playTSec,
                            .playing = s_.show.playing,
                            .stage = s_.scenario.stage};
    if (overlayCache_ && overlayCache_->first == key) {
        return overlayCache_->second;
    }
    MapOverlayLists lists;
    lists.gpsSegments = segmentsFromGpsTrack(s_.georef.transform, gps);
    if (const auto& track = s_.tracks.modeTracks[WorkMode::gpsFact]) {
        lists.gpsTickDots = tickDotsFor(track->points, gps.endSec);
    }
    lists.landmarkSquares = landmarkSquareOverlays();
    lists.memoryRecallSquares = memoryRecallLandmarkOverlays();
    lists.markingSquares = markingMarkOverlays();
    lists.supportCrosses = supportFeatureCrossOverlays();
    lists.paintCourse = paintAnalysisCourse();
    lists.extraPolyline = extraOverlayPolyline();
    lists.clearArea = corridorClearOverlay();
    lists.fog = homeRunFogOverlay();
    lists.fitLockHandles = fitLockHandleOverlays();
    lists.highlightedLeg = highlightedLegPixels();
    lists.selectedTargetNeedsTime = selectedTargetNeedsTime();
    ++overlayBuilds_;
    overlayCache_.emplace(key, std::move(lists));
    return overlayCache_->second;
}

}  // namespace korvalt
