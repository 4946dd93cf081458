#include "core/models/work_mode.h"

namespace korvalt {

std::optional<WorkMode> WorkModeX::parseStored(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    if (*text == "mapPlan" || *text == "demo" || *text == "own") {
        return WorkMode::mapPlan;
    }
    if (*text == "gpsFact" || *text == "gps") {
        return WorkMode::gpsFact;
    }
    return std::nullopt;
}

}  // namespace korvalt
