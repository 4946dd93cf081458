#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "app/services/rg_viz_prefs.h"
#include "app/texts/ui_copy.h"
#include "app/view_models/play_show_settings_model.h"
#include "app/views/screen.h"

namespace korvalt {

// The replay length and the replay and Show display settings. The fields are read only at
// Apply; a length of zero or less closes the sheet like Cancel.
void showPlayShowMapSettingsSheet(Screen& screen, const UiCopy& copy, std::chrono::seconds duration,
                                  const RgVizPrefs& viz,
                                  std::function<void(std::optional<PlayShowSettingsRecord>)> done);

}  // namespace korvalt
