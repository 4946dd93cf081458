#pragma once

#include <functional>
#include <optional>

#include "app/services/track_color_prefs.h"
#include "app/texts/ui_copy.h"
#include "app/views/screen.h"

namespace korvalt {

// Picks each work mode's track colour from the palette of eight. The sheet edits a copy of
// `current`, so the caller's value never changes; Apply hands the copy back.
void showTrackColorsSheet(Screen& screen, const UiCopy& copy, const ModeTrackColors& current,
                          std::function<void(std::optional<ModeTrackColors>)> done);

}  // namespace korvalt
