#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/local_zone.h"
#include "base/time.h"

namespace korvalt {

// The server's description of one package kept in the personal account.
struct LkKvtItem {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> originalName;
    std::int64_t sizeBytes = 0;
    std::optional<std::string> workMode;
    std::optional<std::string> scenarioId;
    std::optional<std::string> osId;
    std::optional<std::string> selectedCubeId;
    std::vector<std::string> completedCubes;
    bool scenarioCompleted = false;
    std::string packageKind = "full_run";
    std::vector<std::string> layersIncluded;
    bool hasGps = false;
    bool hasGeoref = false;
    Instant createdAt{};

    // TypeError for a missing "id" or "createdAt" and for any key of the wrong JSON type;
    // FormatError for an unreadable "createdAt" (zone-less text is read in `zone`).
    static LkKvtItem fromJson(const Json& json, const LocalZone& zone = systemLocalZone());

    // What every list shows: the title, else "scenario · os", else the file name, else the id.
    std::string displayTitle() const;
};

}  // namespace korvalt
