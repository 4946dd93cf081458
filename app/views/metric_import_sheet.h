#pragma once

#include <functional>
#include <optional>

#include "app/texts/ui_copy.h"
#include "app/views/screen.h"
#include "core/import/imported_activity.h"

namespace korvalt {

// Opens the sheet in which the user chooses which channels of an imported activity to keep.
// `done` runs once: with the chosen set at Apply (possibly empty), with nothing after Cancel or
// a click outside.
void showMetricImportSheet(Screen& screen, UiCopy copy, const ImportedActivity& activity,
                           std::function<void(std::optional<MetricChannelSet>)> done);

}  // namespace korvalt
