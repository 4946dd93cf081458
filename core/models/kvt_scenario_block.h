#pragma once

#include <string>

#include "base/json.h"
#include "core/models/scenario_progress.h"

namespace korvalt {

// The scenario a saved session belongs to, with the user's progress in it. `id` is the scenario
// id as stored, which in older packages may be an id of the former catalogue.
struct KvtScenarioBlock {
    std::string id;
    KvtScenarioProgress progress;

    friend bool operator==(const KvtScenarioBlock&, const KvtScenarioBlock&) = default;

    Json toJson() const;
    // "id" (text) and "progress" (object) are required; TypeError otherwise.
    static KvtScenarioBlock fromJson(const Json& json);
};

}  // namespace korvalt
