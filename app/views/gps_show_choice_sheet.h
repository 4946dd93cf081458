#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/texts/ui_copy.h"
#include "app/view_models/show_choice_rows.h"
#include "app/views/screen.h"
#include "core/geo/gps_show_selection.h"

namespace korvalt {

// The Show chooser under the field screen's top bar: the offered views of the run, the georef
// and hunt views and the imported channels, each a row that closes the sheet with its choice,
// and Cancel. `done` runs once, with the choice, or with nothing after Cancel or a click outside.
void showGpsShowChoiceSheet(const GpsShowChoiceFlags& flags, Screen& screen, const UiCopy& copy,
                            std::vector<MetricChannelId> channels,
                            std::function<void(std::optional<GpsShowSelection>)> done);

}  // namespace korvalt
