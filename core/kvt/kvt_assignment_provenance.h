#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/local_zone.h"
#include "base/time.h"

namespace korvalt {

// The coach assignment a session was worked on for, as the athlete's copy of the task named it.
struct KvtAssignmentProvenance {
    std::string assignmentId{};
    std::vector<std::string> taskIds{};
    std::optional<std::string> groupId{};
    std::optional<std::string> role{};
    std::optional<std::string> sourcePackageId{};
    // When the task was copied into the athlete's account.
    std::optional<Instant> copiedAt{};

    bool operator==(const KvtAssignmentProvenance&) const = default;

    Json toJson() const;
    // Lenient where the server's forms vary: task ids of any JSON type are kept as text, an
    // unreadable "copiedAt" text reads as none. TypeError for a mistyped text key or a
    // "copiedAt" that is not text.
    static KvtAssignmentProvenance fromJson(const Json& json,
                                            const LocalZone& zone = systemLocalZone());
};

}  // namespace korvalt
