#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/route_node.h"

namespace korvalt {

// One scenario of the catalogue: a route of cubes.
struct ScenarioDef {
    std::string id;
    // Base key of the scenario's texts.
    std::string i18nKey;
    std::vector<std::string> os;
    // Never null once read.
    RouteNodePtr route;
    // The ways into the scenario that the hub offers.
    std::vector<std::string> entryModes;
    // Entry key -> cube id.
    std::map<std::string, std::string, std::less<>> entryCubes;
    // The landmark hunt order the scenario asks for.
    std::optional<std::string> huntOrder;

    std::optional<std::string> entryCubeFor(std::string_view entryKey) const;
    bool supportsOs() const;
};

}  // namespace korvalt
