#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/field/field_ports.h"

namespace korvalt {

class Screen;

// The landmark hint prompt: a two-line text field that takes focus, with a placeholder, "Skip"
// (none) and "OK" (the text as typed). A dismissal answers none.
void showLandmarkHintPrompt(Screen& screen, const LandmarkHintPrompt& prompt,
                            std::function<void(std::optional<std::string>)> done);

// The dialog of a planned landmark: its hint, then Hint, Remove and Cancel. A dismissal answers
// cancel.
void showLandmarkDialog(Screen& screen, const LandmarkDialog& dialog,
                        std::function<void(LandmarkDialogChoice)> done);

}  // namespace korvalt
