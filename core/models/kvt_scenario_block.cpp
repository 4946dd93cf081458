/*
 * Stores a scenario id together with its progress as one JSON object. Reading checks that the
 * progress is an object before handing it on, so an error names that key.
 */
#include "core/models/kvt_scenario_block.h"

namespace korvalt {

Json KvtScenarioBlock::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["progress"] = progress.toPackageJson();
    return out;
}

KvtScenarioBlock KvtScenarioBlock::fromJson(const Json& json) {
    json::requireObject(json, "a scenario block");
    KvtScenarioBlock out;
    out.id = json::requireString(json, "id");
    const Json& progress = json::require(json, "progress");
    json::requireObject(progress, "\"progress\"");
    out.progress = ScenarioProgress::fromPackageJson(progress);
    return out;
}

}  // namespace korvalt
