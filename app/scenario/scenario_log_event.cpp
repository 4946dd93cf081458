#include "app/scenario/scenario_log_event.h"

#include "base/errors.h"
#include "base/iso8601.h"

namespace korvalt {

namespace {

void putIfSet(Json& j, const char* key, const std::optional<std::string>& value) {
    if (value) {
        j[key] = *value;
    }
}

}  // namespace

Json ScenarioLogEvent::toJson() const {
    Json j = Json::object();
    j["atUtc"] = formatIsoUtc(atUtc);
    j["kind"] = enumName(kind);
    putIfSet(j, "cubeId", cubeId);
    putIfSet(j, "cubeTitle", cubeTitle);
    putIfSet(j, "stage", stage);
    putIfSet(j, "actionKey", actionKey);
    putIfSet(j, "detail", detail);
    putIfSet(j, "osId", osId);
    putIfSet(j, "workMode", workMode);
    putIfSet(j, "debugTrace", debugTrace);
    return j;
}

ScenarioLogEvent ScenarioLogEvent::fromJson(const Json& json, const LocalZone& zone) {
    json::requireObject(json, "a session-log event");
    ScenarioLogEvent e;
    e.atUtc = json::requireInstant(json, "atUtc", zone);
    const std::string kindName = json::requireString(json, "kind");
    const auto kind = enumFromName<ScenarioLogEventKind>(kindName);
    if (!kind) {
        throw FormatError("Unknown session-log event kind \"" + kindName + "\"");
    }
    e.kind = *kind;
    e.cubeId = json::optionalString(json, "cubeId");
    e.cubeTitle = json::optionalString(json, "cubeTitle");
    e.stage = json::optionalString(json, "stage");
    e.actionKey = json::optionalString(json, "actionKey");
    e.detail = json::optionalString(json, "detail");
    e.osId = json::optionalString(json, "osId");
    e.workMode = json::optionalString(json, "workMode");
    e.debugTrace = json::optionalString(json, "debugTrace");
    return e;
}

}  // namespace korvalt
