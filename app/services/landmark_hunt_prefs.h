#pragma once

#include <optional>

#include "base/seams/preferences_store.h"
#include "core/models/landmark_hunt_order.h"

namespace korvalt {

// The hunt order chosen by the user; none leaves the scenario's own order. Stored by name and
// read back only from the exact names, so "ANY" reads as none.
std::optional<LandmarkHuntOrder> loadLandmarkHuntOrderOverride(const PreferencesStore& store);
// None removes the stored choice.
bool saveLandmarkHuntOrderOverride(PreferencesStore& store, std::optional<LandmarkHuntOrder> order);

}  // namespace korvalt
