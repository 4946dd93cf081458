#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/insertion_ordered_map.h"
#include "base/insertion_ordered_set.h"
#include "base/json.h"

namespace korvalt {

// One user's progress through one scenario. A value: every change makes a copy.
//
// The same record travels in two JSON forms: the preferences form (`toJson`, `fromJson`), which
// writes every key, and the package form that a saved session's scenario block carries
// (`toPackageJson`, `fromPackageJson`), which leaves empty lists out and still reads the first
// format's keys.
struct ScenarioProgress {
    std::string scenarioId;
    InsertionOrderedSet<std::string> completedCubes;
    // Optional cubes the user skipped, or that the close of the run skipped.
    InsertionOrderedSet<std::string> skippedOptional;
    // Route path of a parallel node -> the cube picked there.
    InsertionOrderedMap<std::string, std::string> parallelPicks;
    std::vector<std::string> deferredCubes;
    std::vector<std::string> postponedCubes;
    // The landmark hunt (CF05) was finished.
    bool huntSearchFinished = false;
    bool showUsed = false;
    bool playUsed = false;
    // The cube to make current among the offered ones.
    std::optional<std::string> selectedCubeId;
    // The run was closed.
    bool completed = false;
    // Cubes reopened by going back; they count as done only through `completedCubes`.
    InsertionOrderedSet<std::string> reopenedCubes;

    // Named changes for `copyWith`; an absent field keeps its value.
    struct Changes {
        std::optional<InsertionOrderedSet<std::string>> completedCubes{};
        std::optional<InsertionOrderedSet<std::string>> skippedOptional{};
        std::optional<InsertionOrderedMap<std::string, std::string>> parallelPicks{};
        std::optional<std::vector<std::string>> deferredCubes{};
        std::optional<std::vector<std::string>> postponedCubes{};
        std::optional<bool> huntSearchFinished{};
        std::optional<bool> showUsed{};
        std::optional<bool> playUsed{};
        std::optional<std::string> selectedCubeId{};
        std::optional<bool> completed{};
        std::optional<InsertionOrderedSet<std::string>> reopenedCubes{};
        // Leaves no cube selected, whatever `selectedCubeId` says.
        bool clearSelectedCube = false;
    };

    // A progress with only its scenario id.
    static ScenarioProgress fresh(std::string scenarioId);

    ScenarioProgress copyWith(const Changes& changes) const;

    // Preferences form. Keys in field order; "selectedCubeId" only when a cube is selected, every
    // other key always.
    Json toJson() const;
    // TypeError on a missing or non-text "scenarioId" or any value of the wrong type.
    static ScenarioProgress fromJson(const Json& json);

    // Package form. Keys in field order; "parallelPicks", "deferredCubes", "postponedCubes" and
    // "reopenedCubes" only when not empty, "selectedCubeId" only when a cube is selected.
    Json toPackageJson() const;
    // "scenarioId" is required. Files of the first format carry one "reviewDone" flag that
    // stands in for a missing "showUsed" or "playUsed". TypeError for a mistyped key or a list
    // element that is not text.
    static ScenarioProgress fromPackageJson(const Json& json);

    friend bool operator==(const ScenarioProgress&, const ScenarioProgress&) = default;
};

// The progress as a saved session's scenario block holds it: the same record, written and read
// in its package form.
using KvtScenarioProgress = ScenarioProgress;

}  // namespace korvalt
