#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/insertion_ordered_map.h"
#include "base/insertion_ordered_set.h"
#include "base/json.h"

namespace korvalt {

// A user's progress through one scenario as a saved session carries it. The fields mirror the
// scenario engine's own progress record one to one; the sets keep the order in which cubes were
// added, so a package read and written again lists them unchanged.
struct KvtScenarioProgress {
    std::string scenarioId;
    InsertionOrderedSet<std::string> completedCubes;
    InsertionOrderedSet<std::string> skippedOptional;
    // Route path of a parallel node -> the cube picked there.
    InsertionOrderedMap<std::string, std::string> parallelPicks;
    std::vector<std::string> deferredCubes;
    std::vector<std::string> postponedCubes;
    bool huntSearchFinished = false;
    bool showUsed = false;
    bool playUsed = false;
    std::optional<std::string> selectedCubeId;
    bool completed = false;
    InsertionOrderedSet<std::string> reopenedCubes;

    friend bool operator==(const KvtScenarioProgress&, const KvtScenarioProgress&) = default;

    // Lists and maps are left out when empty, except the completed and skipped cubes.
    Json toJson() const;
    // "scenarioId" is required. Files of the first format carry one "reviewDone" flag that
    // stands in for a missing "showUsed" or "playUsed". TypeError for a mistyped key or a list
    // element that is not text.
    static KvtScenarioProgress fromJson(const Json& json);
};

}  // namespace korvalt
