#pragma once

#include <functional>
#include <optional>

#include "app/services/app_services.h"
#include "app/texts/ui_copy.h"
#include "app/view_models/field_settings_draft.h"
#include "app/views/screen.h"

namespace korvalt {

// The map settings sheet of the field screen: language, baseline pace, compass, track tail,
// georeference, memory radius, hunt order and the exchange folder. `done` gets the edited
// values at Apply, or nothing. The exchange folder is stored the moment it is chosen or reset,
// through `services` (its preferences, folders and folder chooser); Cancel does not undo that.
// Every text follows `copy` but the pace field's two, which follow the language picked in the
// sheet.
void showMapSettingsSheet(Screen& screen, const UiCopy& copy, const AppServices& services,
                          const MapSettingsRecord& current,
                          std::function<void(std::optional<MapSettingsRecord>)> done);

// The same sheet with the route-stretch percent in place of the pace.
void showHelpAndStretchSheet(Screen& screen, const UiCopy& copy, const AppServices& services,
                             const HelpAndStretchRecord& current,
                             std::function<void(std::optional<HelpAndStretchRecord>)> done);

}  // namespace korvalt
