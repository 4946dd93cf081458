// The end of the scenario's session log: closed with the screen's work, its package uploaded
// to the account when the autosave is on, and the archived log marked with the answer.

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/field/field_controller.h"
#include "app/services/account/api_client.h"
#include "app/services/account/lk_autosave_prefs.h"
#include "app/services/account/lk_autosave_queue.h"
#include "app/services/account/lk_autosave_service.h"

namespace korvalt {

namespace {

// Leaves packageId and pending unset, since only a caller that has the autosave's result can fill
// them in. Without progress, completedCubes also keeps its default.
ScenarioSessionEnd sessionEndOf(const FieldSession& s, bool completed) {
    const auto& sc = s.scenario;
    ScenarioSessionEnd end;
    if (sc.progress) {
        end.completedCubes = sc.progress->completedCubes.items();
    }
    end.finalMode = sc.workMode;
    end.completed = completed;
    // The cube recorded in the progress wins over the one selected on the screen: with "a" in the
    // progress and "b" selected, the log gets "a". The selection counts only when the progress
    // names none.
    if (sc.progress && sc.progress->selectedCubeId) {
        end.selectedCubeId = sc.progress->selectedCubeId;
    } else if (sc.selectedCube) {
        end.selectedCubeId = sc.selectedCube->id;
    }
    return end;
}

}  // namespace

// The log is closed once, but `then` is called on each path: at once on a repeated call, even if
// the first call's autosave is still running, after the handover when disposed, and otherwise from
// the autosave's callback.
void FieldController::endScenarioSessionLog(bool completed, std::function<void()> then) {
    const auto finish = [then] {
        if (then) {
            then();
        }
    };
    if (sessionLogEnded_) {
        finish();
        return;
    }
    // Set before any work starts, so that a second call made while the autosave is in flight
    // cannot close the log again.
    sessionLogEnded_ = true;
    if (disposed_) {
        endScenarioSessionLogOnDispose(completed);
        finish();
        return;
    }
    const auto* log = sessionLogger_.runningLog();
    // Copied out now because the id is still needed after endSession; it is empty when no log is
    // running.
    const std::optional<std::string> logId = log ? std::optional(log->id()) : std::nullopt;
    // Raised before the call, so that a callback run straight away still leaves it lowered.
    logCloseInFlight_ = true;
    maybeAutosaveToLk(
        logId,
        [this, logId, completed, finish](LkAutosaveResult result) {
            logCloseInFlight_ = false;
            const bool queued = result.outcome == LkAutosaveOutcome::queuedOffline;
            // The session state is read when the result arrives, whereas `completed` keeps its
            // value from the call.
            ScenarioSessionEnd end = sessionEndOf(s_, completed);
            end.packageId = result.packageId;
            end.pending = queued;
            // A failed close is only reported, so the marking, the toast and `finish` still
            // follow.
            try {
                sessionLogger_.endSession(end);
            } catch (const std::exception& e) {
                std::cerr << "Field screen: session log not closed cleanly: " << e.what() << '\n';
            }
            markArchivedLog(services_.sessionLogStore, logId, result);
            if (shown()) {
                if (result.outcome == LkAutosaveOutcome::uploaded) {
                    toast(scenarioText("log.lkSaved").value_or("LK: session saved"));
                } else if (queued) {
                    toast(
                        scenarioText("log.lkQueued").value_or("LK: offline \u2014 upload queued"));
                } else {
                    tellAutosaveNotQueued(result);
                }
            }
            finish();
        },
        /*markLogWhenGone=*/true);
}

void FieldController::endScenarioSessionLogLeavingUpload(bool completed) {
    try {
        sessionLogger_.endSession(sessionEndOf(s_, completed));
    } catch (const std::exception& e) {
        std::cerr << "Field screen: session log not closed cleanly: " << e.what() << '\n';
    }
}

// Does not wait for the upload: the log is closed here without a package id, and the result
// reaches it later through logId.
void FieldController::endScenarioSessionLogOnDispose(bool completed) {
    const auto* log = sessionLogger_.runningLog();
    const std::optional<std::string> logId = log ? std::optional(log->id()) : std::nullopt;
    // Packed from the live state before anything of the screen goes.
    std::optional<std::string> bytes;
    // Without a map at least two fixes are needed: with one fix and no map, `bytes` stays empty,
    // so the log is closed and nothing is uploaded.
    if (LkAutosavePrefs::isEnabled(services_.preferences) &&
        (mapLoaded() || s_.tracks.rawGps.size() >= 2)) {
        try {
            bytes = packKvtBytes();
        } catch (const std::exception& e) {
            std::cerr << "Field screen: session not packed for the autosave: " << e.what() << '\n';
        }
    }
    try {
        sessionLogger_.endSession(sessionEndOf(s_, completed));
    } catch (const std::exception& e) {
        std::cerr << "Field screen: session log not closed cleanly: " << e.what() << '\n';
    }
    if (!bytes) {
        return;
    }
    // The upload outlives the screen: the run's own transport carries it and the background
    // work keeps it until the server has answered, then the archived log is marked.
    const std::string scenarioId = autosaveScenarioId();
    const std::string fileName = scenarioId + "_" + utcStampToSeconds() + ".kvt";
    // The task captures this copy instead of `this`, as the controller may be gone by the time it
    // runs.
    AppServices run = services_;
    // The package sits behind a shared pointer, so copying the task does not copy the bytes.
    // Running it moves them out, so it can be run only once.
    services_.backgroundWork.start(
        "LK autosave " + fileName,
        [run, fileName, scenarioId, logId,
         bytes = std::make_shared<std::string>(std::move(*bytes))](BackgroundWork::Done done) {
            LkAutosaveService(ApiClient(run.runHttp, run.preferences, run.secrets, run.random),
                              LkAutosaveQueue(run.folders, run.clock, run.random),
                              run.sessionLogStore, run.preferences, run.secrets)
                .saveSession(fileName, std::move(*bytes), scenarioId, logId, scenarioId,
                             [&store = run.sessionLogStore, logId, done](LkAutosaveResult result) {
                                 markArchivedLog(store, logId, result);
                                 done();
                             });
        });
}

}  // namespace korvalt
