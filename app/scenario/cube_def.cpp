#include "app/scenario/cube_def.h"

#include <algorithm>

namespace korvalt {

bool osListIncludesRunningOs(const std::vector<std::string>& os) {
    return std::find(os.begin(), os.end(), kRunningOs) != os.end();
}

bool CubeDef::supportsOs() const {
    return osListIncludesRunningOs(os);
}

std::vector<std::string> CubeDef::actionsForOs() const {
    std::vector<std::string> out;
    for (const std::string& action : actions) {
        const auto it = actionsByOs.find(action);
        if (it == actionsByOs.end() || osListIncludesRunningOs(it->second)) {
            out.push_back(action);
        }
    }
    return out;
}

}  // namespace korvalt
