#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/cube_def.h"
#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_session_log.h"
#include "app/scenario/scenario_session_log_store.h"
#include "base/seams/clock.h"
#include "base/seams/random_source.h"
#include "core/models/work_mode.h"

namespace korvalt {

// How a run ends, as the field screen knows it at Exit.
struct ScenarioSessionEnd {
    // The progress's completed cubes; none keeps what the log holds.
    std::optional<std::vector<std::string>> completedCubes{};
    // None keeps the current mode.
    std::optional<WorkMode> finalMode{};
    // The personal-account package of the run; none clears the log's package id.
    std::optional<std::string> packageId{};
    // The run's upload waits in the upload queue.
    bool pending = false;
    // The route was completed; false also takes back an earlier scenarioComplete.
    bool completed = false;
    // None keeps what the log holds.
    std::optional<std::string> selectedCubeId{};
};

// Keeps the log of the run in progress and writes it to "active.json" after every event, so a
// run cut short by a crash is found at the next start and archived as "interrupted".
//
// Every event carries the operating-system id and the current work mode. Calls other than
// beginSession do nothing while no run is open. The store, clock and random source must
// outlive the logger.
class ScenarioSessionLogger {
  public:
    ScenarioSessionLogger(ScenarioSessionLogStore& store, const Clock& clock, RandomSource& random);

    // Archives a run left in "active.json" (closing an unfinished one as "interrupted"), then
    // opens a new run with a sessionStart event whose detail is the scenario's title, and
    // writes it. Throws IoError naming the file when a file operation fails; when only the
    // final write fails the new run is open all the same and the next event writes it again.
    void beginSession(const ScenarioCopy& copy, std::optional<WorkMode> initialMode, bool resumed,
                      std::string_view scenarioId);

    // A cubeEnter event, unless this cube was the one entered last.
    void logCubeEnter(const CubeDef& cube, const ScenarioCopy& copy);
    void logCubeComplete(std::string_view cubeId, const ScenarioCopy& copy);
    // `detail` is the JSON text of a training mode's result.
    void logAction(std::string_view actionKey, const ScenarioCopy& copy, std::string_view cubeId,
                   std::string_view detail);
    void logModeChange(WorkMode mode);
    void logScenarioComplete();

    // Closes the run with a sessionEnd event ("completed" or "exit"), archives it and removes
    // "active.json". The logger is idle afterwards even when a file operation failed; the
    // failure is thrown as IoError naming the file, and a run that reached "active.json" but
    // not the archive is archived by the next beginSession.
    void endSession(const ScenarioSessionEnd& end);

    // The open run; null while idle.
    const ScenarioSessionLog* runningLog() const { return running_ ? &*running_ : nullptr; }

  private:
    // Lets tests put the running log into states the public calls never make.
    friend struct ScenarioSessionLoggerTestPeer;

    ScenarioLogEvent makeEvent(ScenarioLogEventKind kind) const;
    // Adds the event and rewrites "active.json"; a failed rewrite is left to the next event.
    void append(ScenarioLogEvent event);
    void archiveLeftOverRun();

    ScenarioSessionLogStore& store_;
    const Clock& clock_;
    RandomSource& random_;
    std::optional<ScenarioSessionLog> running_;
    std::optional<std::string> lastEnteredCubeId_;
    std::optional<WorkMode> currentMode_;
};

}  // namespace korvalt
