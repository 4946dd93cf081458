/*
 * Turns typed text into a radius or a step angle: a number out of range is treated like unreadable
 * text, giving the fallback or none.
 */
#include "app/field/mode_dialog_values.h"

#include <cmath>

#include "app/scenario/map_north_align_session.h"
#include "app/texts/number_text.h"

namespace korvalt {

double cf43RadiusFromText(std::string_view text, double lastGood) {
    const std::optional<double> value = readDecimalText(text);
    // Both "0" and "-5" can be read, yet give `lastGood`.
    return value && std::isfinite(*value) && *value > 0 ? *value : lastGood;
}

std::optional<int> mapStepAngleFromText(std::string_view text) {
    const std::optional<int> value = readIntegerText(text);
    if (!value || *value < MapNorthAlignSession::kMinStepDeg ||
        *value > MapNorthAlignSession::kMaxStepDeg) {
        return std::nullopt;
    }
    return value;
}

}  // namespace korvalt
