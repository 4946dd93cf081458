#include "app/scenario/scenario_handoff.h"

#include "base/iso8601.h"
#include "base/local_zone.h"

namespace korvalt {

Json ScenarioHandoff::toJson() const {
    Json j = Json::object();
    j["sourceScenarioId"] = sourceScenarioId;
    j["targetScenarioId"] = targetScenarioId;
    j["exportedAtUtc"] = formatIsoUtc(exportedAtUtc);
    if (exportPath) {
        j["exportPath"] = *exportPath;
    }
    return j;
}

ScenarioHandoff ScenarioHandoff::fromJson(const Json& json) {
    static const FixedOffsetZone utc{std::chrono::seconds{0}};
    json::requireObject(json, "a scenario hand-off");
    ScenarioHandoff h;
    h.sourceScenarioId = json::requireString(json, "sourceScenarioId");
    h.targetScenarioId = json::requireString(json, "targetScenarioId");
    h.exportedAtUtc = json::requireInstant(json, "exportedAtUtc", utc);
    h.exportPath = json::optionalString(json, "exportPath");
    return h;
}

}  // namespace korvalt
