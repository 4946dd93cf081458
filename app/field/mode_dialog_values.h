#pragma once

#include <optional>
#include <string_view>

namespace korvalt {

// What the training modes' dialogs read from their text fields, shared by the widgets and the
// controller so both take the same entries.

// The CF43 coverage radius: a finite decimal above 0 ("," or "." before the fraction), else
// `lastGood`.
double cf43RadiusFromText(std::string_view text, double lastGood);

// The CP11 step: a whole number from 1 to 180 after trimming; none for anything else, which
// keeps the dialog open.
std::optional<int> mapStepAngleFromText(std::string_view text);

}  // namespace korvalt
