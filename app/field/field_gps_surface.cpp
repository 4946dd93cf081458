// The GPS surface of the desktop: no live fix ever arrives, so a stamp from the live position is
// always refused, and GPS data comes only from imports, restored sessions and memorial binding.

#include "app/field/field_controller.h"

namespace korvalt {

namespace {

// The age the desktop's constant GPS sample reports: a day, the fix is never fresh.
constexpr std::int64_t kDesktopGpsAgeSec = 86400;

}  // namespace

bool FieldController::hasGpsTrackData() const {
    const auto& gpsTrack = s_.tracks.modeTracks[WorkMode::gpsFact];
    return s_.tracks.rawGps.size() >= 2 || (gpsTrack && gpsTrack->points.size() >= 2);
}

void FieldController::confirmIfGpsWeak(std::string_view label, std::function<void(bool)> done) {
    (void)label;
    toast(copy().gpsAnchorLost(kDesktopGpsAgeSec));
    if (done) {
        done(false);
    }
}

void FieldController::onGeorefAnchorRemoved() {
    rebuildTransformFromAnchors(true);
    syncDesktopCompassFromAnchors();
}

}  // namespace korvalt
