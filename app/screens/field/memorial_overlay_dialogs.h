#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/field/memorial_dialogs.h"

namespace korvalt {

class Screen;

// The one-line number dialog (CF41's Radius): the field is prefilled and takes focus; "OK" (or
// Enter) answers the trimmed text, Cancel and a dismissal answer none.
void showNumberPrompt(Screen& screen, const NumberPrompt& prompt,
                      std::function<void(std::optional<std::string>)> done);

// A question with Cancel and a confirming button ("GPS overlap"); a dismissal answers no. The
// text may hold a place name from the server and is shown as plain text.
void showConfirmDialog(Screen& screen, const ConfirmDialog& dialog, std::function<void(bool)> done);

// A titled list of options, one button a row (CP17's track list); none when dismissed.
void showOptionList(Screen& screen, const OptionListRequest& request,
                    std::function<void(std::optional<std::size_t>)> done);

// The GPS fit bottom sheet: Autofit, Reset and Exit fit mode, each with its icon.
void showGpsFitChoiceSheet(Screen& screen, const GpsFitSheet& sheet,
                           std::function<void(std::optional<GpsFitChoice>)> done);

}  // namespace korvalt
