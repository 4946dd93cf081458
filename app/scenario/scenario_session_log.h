#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/scenario/scenario_log_event.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "base/time.h"

namespace korvalt {

// The log of one scenario run: who started which scenario when, the cubes entered and
// completed, what the training modes reported, how the run ended and whether its package
// reached the personal account. The identity is fixed when the run begins; the rest is
// changed in place by the logger while the run goes on.
class ScenarioSessionLog {
  public:
    ScenarioSessionLog(std::string id, Instant startedAtUtc, std::string scenarioId,
                       std::string osId, std::optional<std::string> initialMode, bool resumed);

    // A random version 4 UUID, made when the run begins.
    const std::string& id() const { return id_; }
    Instant startedAtUtc() const { return startedAtUtc_; }
    const std::string& scenarioId() const { return scenarioId_; }
    const std::string& osId() const { return osId_; }
    // The WorkMode name at the start; none when no mode was set.
    const std::optional<std::string>& initialMode() const { return initialMode_; }
    // The run continues a saved field session.
    bool resumed() const { return resumed_; }

    // None while the run goes on.
    std::optional<Instant> endedAtUtc;
    // The latest WorkMode name.
    std::optional<std::string> finalMode;
    bool scenarioCompleted = false;
    // The personal-account package that holds this run.
    std::optional<std::string> lkPackageId;
    // An upload of this run waits in the upload queue.
    bool lkPending = false;
    // The cube that was current when the run ended.
    std::optional<std::string> selectedCubeId;
    std::vector<std::string> completedCubes;
    std::vector<ScenarioLogEvent> events;

    // Keys in a fixed order; absent optional fields and an empty "completedCubes" are left
    // out, "events" is always there.
    Json toJson() const;

    // Strict: the whole log is refused (TypeError or FormatError) when "id", "scenarioId",
    // "osId" or "startedAtUtc" is missing or not text, an instant does not parse, an optional
    // key holds a value of another type, or an event is not an object or fails its own read.
    // Unknown keys are ignored. A zone-less instant is wall-clock time in `zone`.
    static ScenarioSessionLog fromJson(const Json& json, const LocalZone& zone = systemLocalZone());

    friend bool operator==(const ScenarioSessionLog&, const ScenarioSessionLog&) = default;

  private:
    std::string id_;
    Instant startedAtUtc_;
    std::string scenarioId_;
    std::string osId_;
    std::optional<std::string> initialMode_;
    bool resumed_ = false;
};

}  // namespace korvalt
