/*
 * Builds the log of the current run event by event and moves the finished log into the archive
 * through the store. beginSession first settles whatever run the active file still holds, then
 * opens a new one. The log calls each make an event, stamped with time and mode by makeEvent, and
 * hand it to append, which adds it to the open log and rewrites the active file. endSession writes
 * a last event, then archives the log and deletes the active file. The archive always takes a run
 * before the active file goes, so a crash between the two leaves a duplicate that the next start
 * recognises by id.
 */
#include "app/scenario/scenario_session_logger.h"

#include <array>
#include <utility>

#include "base/enum_names.h"
#include "base/errors.h"

namespace korvalt {

namespace {

// Steps of the field screen that are not catalogue cubes: they have a title of their own and
// name their stage here. Catalogue cubes are logged under their bare id.
struct ShortId {
    std::string_view id;
    FieldStage stage;
};

// The size must equal the number of entries. A larger one would compile and pad the table with
// empty ids, and an event logged with an empty cube id would then match the padding.
constexpr std::array<ShortId, 18> kShortIds{{
    {"SWITCH_GPS", FieldStage::mode},
    {"U02", FieldStage::map},
    {"U17", FieldStage::map},
    {"U08", FieldStage::course},
    {"U09", FieldStage::course},
    {"U10", FieldStage::course},
    {"U11", FieldStage::course},
    {"U12", FieldStage::course},
    {"U13", FieldStage::play},
    {"U14", FieldStage::play},
    {"U15", FieldStage::play},
    {"U01", FieldStage::track},
    {"U03", FieldStage::track},
    {"U04", FieldStage::track},
    {"U05", FieldStage::track},
    {"U06", FieldStage::track},
    {"U07", FieldStage::track},
    {"U16", FieldStage::track},
}};

// Searches the short ids by exact match. "U08" takes the copy's title for "cube.U08" and the name
// of FieldStage::course. An id outside the table becomes its own title, and the event's stage is
// left untouched.
void setTitleAndStage(ScenarioLogEvent& event, std::string_view cubeId, const ScenarioCopy& copy) {
    for (const ShortId& entry : kShortIds) {
        if (entry.id == cubeId) {
            event.cubeTitle = copy.cubeTitle("cube." + std::string(cubeId));
            event.stage = std::string(enumName(entry.stage));
            return;
        }
    }
    event.cubeTitle = std::string(cubeId);
}

}  // namespace

ScenarioSessionLogger::ScenarioSessionLogger(ScenarioSessionLogStore& store, const Clock& clock,
                                             RandomSource& random)
    : store_(store), clock_(clock), random_(random) {}

// Reads currentMode_ at the moment of the call, so callers that change the mode must do so before
// making the event. Without a current mode, workMode is left unset.
ScenarioLogEvent ScenarioSessionLogger::makeEvent(ScenarioLogEventKind kind) const {
    ScenarioLogEvent event;
    event.atUtc = clock_.nowUtc();
    event.kind = kind;
    event.osId = std::string(kRunningOs);
    if (currentMode_) {
        event.workMode = std::string(enumName(*currentMode_));
    }
    return event;
}

// Needs an open run, since running_ is dereferenced unchecked; the public log calls test for it
// first. The event stays in memory even when the rewrite fails.
void ScenarioSessionLogger::append(ScenarioLogEvent event) {
    running_->events.push_back(std::move(event));
    try {
        store_.saveActive(*running_);
    } catch (const std::exception&) {
        // Each rewrite carries the whole log, so the next event's rewrite makes up for this one.
    }
}

// Works only on the log read back from disk and leaves running_ alone. A failing store call throws
// out of here, and so out of beginSession before it opens the new run.
void ScenarioSessionLogger::archiveLeftOverRun() {
    auto left = store_.loadActive();
    if (!left) {
        return;
    }
    // A crash after the archive took the run but before "active.json" went leaves the run in
    // both places; it must not be archived twice.
    if (store_.archiveHolds(left->id())) {
        // The active file stays in place here; beginSession's own save replaces it with the new
        // run.
        return;
    }
    if (!left->endedAtUtc) {
        left->endedAtUtc = clock_.nowUtc();
        // Clears the flag even if the run had logged scenarioComplete before it was cut off.
        left->scenarioCompleted = false;
        ScenarioLogEvent end = makeEvent(ScenarioLogEventKind::sessionEnd);
        end.detail = "interrupted";
        left->events.push_back(std::move(end));
    }
    // An ended run is found here only after a crash between its end and its archiving.
    store_.appendCompleted(*left);
    // Reached only once the archive has accepted the run; if the append throws, the active file
    // still holds it for another try.
    store_.clearActive();
}

void ScenarioSessionLogger::beginSession(const ScenarioCopy& copy,
                                         std::optional<WorkMode> initialMode, bool resumed,
                                         std::string_view scenarioId) {
    // Must come before currentMode_ is set, or the old run's "interrupted" event would carry the
    // new run's mode.
    archiveLeftOverRun();
    currentMode_ = initialMode;
    ScenarioSessionLog log(
        random_.uuidV4(), clock_.nowUtc(), std::string(scenarioId), std::string(kRunningOs),
        initialMode ? std::optional<std::string>(enumName(*initialMode)) : std::nullopt, resumed);
    ScenarioLogEvent start = makeEvent(ScenarioLogEventKind::sessionStart);
    start.detail = copy.scenarioTitle("scenario." + std::string(scenarioId));
    log.events.push_back(std::move(start));
    running_ = std::move(log);
    lastEnteredCubeId_.reset();
    // Saves directly rather than through append, so that a failure reaches the caller. By now the
    // run is already open in memory.
    store_.saveActive(*running_);
}

// Only the immediately preceding entry counts as a repeat: entering A, A, B, A logs A, B, A.
// Completing a cube or logging an action in between does not reset this.
void ScenarioSessionLogger::logCubeEnter(const CubeDef& cube, const ScenarioCopy& copy) {
    if (!running_ || lastEnteredCubeId_ == cube.id) {
        return;
    }
    lastEnteredCubeId_ = cube.id;
    ScenarioLogEvent event = makeEvent(ScenarioLogEventKind::cubeEnter);
    event.cubeId = cube.id;
    event.cubeTitle = copy.cubeTitle(cube.i18nKey);
    event.stage = std::string(enumName(cube.stage));
    append(std::move(event));
}

void ScenarioSessionLogger::logCubeComplete(std::string_view cubeId, const ScenarioCopy& copy) {
    if (!running_) {
        return;
    }
    ScenarioLogEvent event = makeEvent(ScenarioLogEventKind::cubeComplete);
    event.cubeId = std::string(cubeId);
    setTitleAndStage(event, cubeId, copy);
    append(std::move(event));
}

void ScenarioSessionLogger::logAction(std::string_view actionKey, const ScenarioCopy& copy,
                                      std::string_view cubeId, std::string_view detail) {
    if (!running_) {
        return;
    }
    ScenarioLogEvent event = makeEvent(ScenarioLogEventKind::action);
    event.cubeId = std::string(cubeId);
    setTitleAndStage(event, cubeId, copy);
    event.actionKey = std::string(actionKey);
    event.detail = std::string(detail);
    append(std::move(event));
}

// The mode is stored before the event is made, so the modeChange event already carries the new
// mode in both workMode and detail.
void ScenarioSessionLogger::logModeChange(WorkMode mode) {
    if (!running_) {
        return;
    }
    running_->finalMode = std::string(enumName(mode));
    currentMode_ = mode;
    ScenarioLogEvent event = makeEvent(ScenarioLogEventKind::modeChange);
    event.detail = std::string(enumName(mode));
    append(std::move(event));
}

void ScenarioSessionLogger::logScenarioComplete() {
    if (!running_) {
        return;
    }
    running_->scenarioCompleted = true;
    append(makeEvent(ScenarioLogEventKind::scenarioComplete));
}

// Fills in the closing fields before the sessionEnd event is appended, so the active file written
// by that append holds the complete, ended run.
void ScenarioSessionLogger::endSession(const ScenarioSessionEnd& end) {
    if (!running_) {
        return;
    }
    if (end.finalMode) {
        running_->finalMode = std::string(enumName(*end.finalMode));
        currentMode_ = end.finalMode;
    }
    running_->scenarioCompleted = end.completed;
    running_->endedAtUtc = clock_.nowUtc();
    if (end.completedCubes) {
        running_->completedCubes = *end.completedCubes;
    }
    if (end.selectedCubeId) {
        running_->selectedCubeId = end.selectedCubeId;
    }
    running_->lkPackageId = end.packageId;
    running_->lkPending = end.pending;
    ScenarioLogEvent event = makeEvent(ScenarioLogEventKind::sessionEnd);
    event.detail = end.completed ? "completed" : "exit";
    append(std::move(event));

    // The log is moved out and the state reset before the store calls that may throw, which leaves
    // the logger idle either way. The reset is needed because a moved-from optional still counts
    // as holding a value.
    ScenarioSessionLog ended = std::move(*running_);
    running_.reset();
    lastEnteredCubeId_.reset();
    currentMode_.reset();
    store_.appendCompleted(ended);
    store_.clearActive();
}

}  // namespace korvalt
