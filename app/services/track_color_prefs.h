#pragma once

#include <cstdint>

#include "base/seams/preferences_store.h"
#include "core/models/work_mode.h"

namespace korvalt {

// The colour (0xAARRGGBB) in which the track of each work mode is drawn. Changed in place by the
// track colours sheet.
class ModeTrackColors {
  public:
    static constexpr std::uint32_t kDefaultMapPlan = 0xFFEF6C00;  // orange
    static constexpr std::uint32_t kDefaultGpsFact = 0xFF1565C0;  // blue

    ModeTrackColors() = default;
    static ModeTrackColors fromArgb(std::uint32_t mapPlan, std::uint32_t gpsFact) {
        ModeTrackColors c;
        c.mapPlan_ = mapPlan;
        c.gpsFact_ = gpsFact;
        return c;
    }

    std::uint32_t of(WorkMode mode) const {
        return mode == WorkMode::gpsFact ? gpsFact_ : mapPlan_;
    }
    std::uint32_t toArgb(WorkMode mode) const { return of(mode); }
    void set(WorkMode mode, std::uint32_t argb) {
        (mode == WorkMode::gpsFact ? gpsFact_ : mapPlan_) = argb;
    }

    bool operator==(const ModeTrackColors&) const = default;

  private:
    std::uint32_t mapPlan_ = kDefaultMapPlan;
    std::uint32_t gpsFact_ = kDefaultGpsFact;
};

// Each colour from its key, else from its older key ("track_color_own", "track_color_gps"),
// else the default. A stored number that is no 32-bit colour counts as absent.
ModeTrackColors loadModeTrackColors(const PreferencesStore& store);
// Writes the map-plan and then the GPS-fact key; the older keys stay as they are.
bool saveModeTrackColors(PreferencesStore& store, const ModeTrackColors& colors);

}  // namespace korvalt
