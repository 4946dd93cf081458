/*
 * Converts the log of one scenario run to JSON and back. The constructor sets the identity, which
 * has no setters, while the outcome and the events are public fields filled in later. fromJson
 * follows the same two steps: it builds the object from the identity keys, then fills in the rest.
 */
#include "app/scenario/scenario_session_log.h"

#include <utility>

#include "base/iso8601.h"

namespace korvalt {

// The public fields keep their defaults from the class, so a new log stands as not ended, not
// completed and with no upload waiting.
ScenarioSessionLog::ScenarioSessionLog(std::string id, Instant startedAtUtc, std::string scenarioId,
                                       std::string osId, std::optional<std::string> initialMode,
                                       bool resumed)
    : id_(std::move(id)),
      startedAtUtc_(startedAtUtc),
      scenarioId_(std::move(scenarioId)),
      osId_(std::move(osId)),
      initialMode_(std::move(initialMode)),
      resumed_(resumed) {}

Json ScenarioSessionLog::toJson() const {
    Json j = Json::object();
    j["id"] = id_;
    j["startedAtUtc"] = formatIsoUtc(startedAtUtc_);
    if (endedAtUtc) {
        j["endedAtUtc"] = formatIsoUtc(*endedAtUtc);
    }
    j["scenarioId"] = scenarioId_;
    j["osId"] = osId_;
    if (initialMode_) {
        j["initialMode"] = *initialMode_;
    }
    if (finalMode) {
        j["finalMode"] = *finalMode;
    }
    j["scenarioCompleted"] = scenarioCompleted;
    j["resumed"] = resumed_;
    if (lkPackageId) {
        j["lkPackageId"] = *lkPackageId;
    }
    j["lkPending"] = lkPending;
    if (selectedCubeId) {
        j["selectedCubeId"] = *selectedCubeId;
    }
    // Leaving out an empty list loses nothing, since fromJson leaves the vector empty when the key
    // is absent.
    if (!completedCubes.empty()) {
        j["completedCubes"] = completedCubes;
    }
    Json list = Json::array();
    for (const ScenarioLogEvent& e : events) {
        list.push_back(e.toJson());
    }
    j["events"] = std::move(list);
    return j;
}

ScenarioSessionLog ScenarioSessionLog::fromJson(const Json& json, const LocalZone& zone) {
    json::requireObject(json, "a scenario session log");
    // The language does not fix the order in which these arguments are evaluated, so when several
    // keys are bad, the one reported may vary.
    ScenarioSessionLog log(
        json::requireString(json, "id"), json::requireInstant(json, "startedAtUtc", zone),
        json::requireString(json, "scenarioId"), json::requireString(json, "osId"),
        json::optionalString(json, "initialMode"),
        json::optionalBool(json, "resumed").value_or(false));
    log.endedAtUtc = json::optionalInstant(json, "endedAtUtc", zone);
    log.finalMode = json::optionalString(json, "finalMode");
    log.scenarioCompleted = json::optionalBool(json, "scenarioCompleted").value_or(false);
    log.lkPackageId = json::optionalString(json, "lkPackageId");
    log.lkPending = json::optionalBool(json, "lkPending").value_or(false);
    log.selectedCubeId = json::optionalString(json, "selectedCubeId");
    // The conversion is one-way: an element read from the number 1 is written by toJson as the
    // string "1".
    if (const Json* cubes = json::optionalArray(json, "completedCubes")) {
        log.completedCubes.reserve(cubes->size());
        for (const Json& cube : *cubes) {
            // An element that is not text counts by its JSON text: the number 1 reads as "1".
            log.completedCubes.push_back(cube.is_string() ? cube.get<std::string>()
                                                          : dumpJsonLine(cube));
        }
    }
    if (const Json* events = json::optionalArray(json, "events")) {
        log.events.reserve(events->size());
        // Events keep their file order; the first bad one throws, and the log built so far is
        // dropped with it.
        for (const Json& event : *events) {
            json::requireObject(event, "a session-log event");
            log.events.push_back(ScenarioLogEvent::fromJson(event, zone));
        }
    }
    return log;
}

}  // namespace korvalt
