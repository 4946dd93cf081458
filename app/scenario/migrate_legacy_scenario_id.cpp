#include "app/scenario/migrate_legacy_scenario_id.h"

#include <array>
#include <utility>

namespace korvalt {

std::optional<std::string> migrateLegacyScenarioId(std::optional<std::string_view> id) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kLegacy{{
        {"T0", "S01"},
        {"T1", "S06"},
        {"T2", "S06"},
        {"T3", "S04"},
        {"T4", "S04"},
        {"T5", "S04"},
        {"T6", "S01"},
        {"T7", "S07"},
        {"T8", "S02"},
        {"T9", "S06"},
        {"T10", "S02"},
    }};
    if (!id) {
        return std::nullopt;
    }
    for (const auto& [legacy, current] : kLegacy) {
        if (*id == legacy) {
            return std::string(current);
        }
    }
    if (id->starts_with("S")) {
        return std::string(*id);
    }
    return std::nullopt;
}

}  // namespace korvalt
