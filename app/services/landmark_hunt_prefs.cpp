#include "app/services/landmark_hunt_prefs.h"

#include <string>

#include "app/services/settings_keys.h"

namespace korvalt {

std::optional<LandmarkHuntOrder> loadLandmarkHuntOrderOverride(const PreferencesStore& store) {
    const std::optional<std::string> stored = store.getString(settings_keys::kLandmarkHuntOrder);
    if (!stored) {
        return std::nullopt;
    }
    for (const LandmarkHuntOrder order : {LandmarkHuntOrder::sequential, LandmarkHuntOrder::any}) {
        if (*stored == enumName(order)) {
            return order;
        }
    }
    return std::nullopt;
}

bool saveLandmarkHuntOrderOverride(PreferencesStore& store,
                                   std::optional<LandmarkHuntOrder> order) {
    if (!order) {
        return store.remove(settings_keys::kLandmarkHuntOrder);
    }
    return store.setString(settings_keys::kLandmarkHuntOrder, enumName(*order));
}

}  // namespace korvalt
