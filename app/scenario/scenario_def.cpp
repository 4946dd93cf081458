#include "app/scenario/scenario_def.h"

#include "app/scenario/cube_def.h"

namespace korvalt {

std::optional<std::string> ScenarioDef::entryCubeFor(std::string_view entryKey) const {
    const auto it = entryCubes.find(entryKey);
    return it == entryCubes.end() ? std::nullopt : std::optional<std::string>(it->second);
}

bool ScenarioDef::supportsOs() const {
    return osListIncludesRunningOs(os);
}

}  // namespace korvalt
