#pragma once

#include <optional>
#include <string>

#include "base/json.h"
#include "base/time.h"

namespace korvalt {

// A run handed over from one build of the program to the other (desktop and mobile).
struct ScenarioHandoff {
    std::string sourceScenarioId;
    std::string targetScenarioId;
    Instant exportedAtUtc;
    std::optional<std::string> exportPath;

    // "exportedAtUtc" as ISO-8601 UTC text; "exportPath" only when present.
    Json toJson() const;
    // TypeError for a missing or mistyped key, FormatError for an unreadable instant (a text
    // without a zone is UTC).
    static ScenarioHandoff fromJson(const Json& json);

    friend bool operator==(const ScenarioHandoff&, const ScenarioHandoff&) = default;
};

}  // namespace korvalt
