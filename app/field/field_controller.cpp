#include "app/field/field_controller.h"

#include <iostream>
#include <utility>

#include "app/scenario/home_run_session.h"
#include "app/scenario/marking_session.h"
#include "base/errors.h"

namespace korvalt {

FieldController::FieldController(const AppServices& services, FieldPorts& ports, FieldLaunch launch)
    : services_(services),
      ports_(ports),
      importBytes_(std::exchange(launch.importBytes, std::nullopt)),
      launch_(std::move(launch)),
      trackStore_(services.folders),
      localSessionStore_(services.folders),
      scenarioPrefs_(services.preferences),
      sessionLogger_(services.sessionLogStore, services.clock, services.random) {}

FieldController::~FieldController() {
    dispose();
    *alive_ = false;
}

void FieldController::startSessionPersistTimer() {
    if (disposed_) {
        return;
    }
    services_.timers.cancel(s_.timers.sessionPersist);
    s_.timers.sessionPersist =
        services_.timers.periodic(kPersistInterval, guarded([this] { persistTick(); }));
}

void FieldController::persistTick() {
    if (covered_) {
        if (!persistDue_) {
            persistDue_ = true;
            savesWhenPersistDue_ = writer_.saves();
        }
        return;
    }
    persistLocalSession();
}

void FieldController::setCovered(bool covered) {
    if (covered_ == covered) {
        return;
    }
    covered_ = covered;
    if (!covered_ && persistDue_ && !disposed_) {
        persistDue_ = false;
        if (writer_.saves() == savesWhenPersistDue_) {
            persistLocalSession();
        }
    }
}

void FieldController::stopSessionPersistTimer() {
    services_.timers.cancel(s_.timers.sessionPersist);
    s_.timers.sessionPersist = 0;
}

void FieldController::onLifecycle(FieldLifecycle state) {
    if (disposed_) {
        return;
    }
    if (state == FieldLifecycle::paused || state == FieldLifecycle::detached ||
        state == FieldLifecycle::hidden) {
        persistLocalSession();
    }
}

void FieldController::startBlink() {
    s_.timers.blink = services_.timers.periodic(kBlinkStep, guarded([this] { blinkTick(); }));
}

void FieldController::blinkTick() {
    // Under the cover the marks hold still: a blink would repaint what lies beneath it for
    // nothing new.
    if (covered_) {
        return;
    }
    s_.timers.blinkForward = !s_.timers.blinkForward;
    if (blinkListener_) {
        blinkListener_();
    }
}

void FieldController::dispose() {
    if (disposed_) {
        return;
    }
    services_.timers.cancel(s_.show.playTimer);
    s_.show.playTimer = 0;
    services_.timers.cancel(s_.pointer.longPressTimer);
    s_.pointer.longPressTimer = 0;
    if (pointerRouter_) {
        pointerRouter_->dispose();
    }
    blinkListener_ = nullptr;
    stopHomeRunTicker();
    stopMarkingTicker();
    stopSessionPersistTimer();
    services_.timers.cancel(s_.timers.blink);
    s_.timers.blink = 0;
    // Nothing scheduled earlier may act from here on: frames, sheets and dialogs answering late
    // find the controller dead.
    disposed_ = true;
    *alive_ = false;
    // The screen waits for what runs aside before the controller goes, and drops the answers:
    // the step under way finishes (a set it staged is switched in, or let go before its apply),
    // the saves waiting are written here, then the session once more unless Exit's save holds
    // it as it is.
    writer_.finishAtDispose();
    const bool completed = s_.scenario.progress && s_.scenario.progress->completed;
    if (logCloseInFlight_ && autosavePacking_) {
        // Exit's package was still being made aside, and its answer goes with the screen: the
        // session is packed here and uploaded without the screen, as on any other dispose.
        logCloseInFlight_ = false;
        autosavePacking_ = false;
        endScenarioSessionLogOnDispose(completed);
    } else if (logCloseInFlight_) {
        // Exit was still waiting for its upload, which goes on without the screen and marks the
        // log when the server answers: the log is ended here, and nothing is uploaded twice.
        logCloseInFlight_ = false;
        endScenarioSessionLogLeavingUpload(completed);
    } else {
        endScenarioSessionLog(completed);
    }
    headingService_.dispose();
    trackStore_.endRecording();
    s_.map.image.reset();
}

void FieldController::onExitField(bool leave, std::function<void()> done,
                                  std::function<void(bool leaving)> settled) {
    if (disposed_) {
        if (settled) {
            settled(true);
        }
        if (done) {
            done();
        }
        return;
    }
    if (const std::shared_ptr<ExitUnderWay> exit = exitUnderWay_) {
        // The window's close while Exit runs: Exit's save is the last one, and the screen must
        // not leave the window that is closing, where the hub would come up under the user's
        // hands until the window went.
        exit->leave = exit->leave && leave;
        if (done) {
            exit->doneTo.push_back(std::move(done));
        }
        if (settled) {
            if (exit->settled) {
                settled(true);
            } else {
                exit->settledTo.push_back(std::move(settled));
            }
        }
        return;
    }
    if (exportPacking_) {
        // The user leaves while Export makes its package: Exit goes on once its work has ended.
        giveUpExport();
        exitsAfterExport_.push_back(
            [this, leave, done = std::move(done), settled = std::move(settled)]() mutable {
                onExitField(leave, std::move(done), std::move(settled));
            });
        return;
    }
    auto exit = std::make_shared<ExitUnderWay>();
    exit->leave = leave;
    if (done) {
        exit->doneTo.push_back(std::move(done));
    }
    if (settled) {
        exit->settledTo.push_back(std::move(settled));
    }
    exitUnderWay_ = exit;
    const auto settle = [this, exit](bool leaving) {
        exit->settled = leaving;
        if (!leaving && exitUnderWay_ == exit) {
            exitUnderWay_.reset();
        }
        for (const auto& to : std::exchange(exit->settledTo, {})) {
            to(leaving);
        }
    };
    // Saved first, after every save asked before, so a failure while the log closes can never
    // cost the session; a long session is written aside behind the busy cover and the rest
    // waits for it. Only this save's own outcome counts: one that finished meanwhile says
    // nothing of the last change.
    auto goOn = [this, exit, settle] {
        settle(true);
        // The log's close waits for the autosave's upload (bounded by the client's time-out);
        // the rest follows once it has ended, while the controller lives.
        endScenarioSessionLog(s_.scenario.progress && s_.scenario.progress->completed,
                              guarded([this, exit] {
                                  saveProgress();
                                  headingService_.stop();
                                  if (exitUnderWay_ == exit) {
                                      exitUnderWay_.reset();
                                  }
                                  if (exit->leave && shown()) {
                                      ports_.popScreen();
                                  }
                                  for (const auto& done : std::exchange(exit->doneTo, {})) {
                                      done();
                                  }
                              }));
    };
    writer_.save({.covered = true, .exit = true},
                 guarded([this, goOn, settle](SaveOutcome outcome) {
                     if (outcome.ok()) {
                         goOn();
                         return;
                     }
                     askLeaveUnsaved(copy().writeFailureDetail(*outcome.failure, outcome.code),
                                     guarded([goOn, settle](bool leaveAnyway) {
                                         if (leaveAnyway) {
                                             goOn();
                                         } else {
                                             settle(false);
                                         }
                                     }));
                 }));
}

void FieldController::askLeaveUnsaved(const std::string& error,
                                      std::function<void(bool leave)> answer) {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    if (unattended_) {
        std::cerr << "Field screen: the session was not saved at the end of the run: " << error
                  << "; the session last saved stays on disk\n";
        answer(true);
        return;
    }
    if (!shown()) {
        answer(true);
        return;
    }
    ConfirmDialog dialog;
    dialog.title = ru ? "Сессия не сохранена" : "Session not saved";
    dialog.text = error + "\n\n" +
                  (ru ? "Выйти без сохранения? Изменения после последнего сохранения пропадут."
                      : "Leave without saving? Changes since the last save will be lost.");
    dialog.cancelLabel = ru ? "Остаться" : "Stay";
    dialog.confirmLabel = ru ? "Выйти без сохранения" : "Leave without saving";
    leaveUnsavedAsked_ = LeaveUnsavedQuestion{error, std::move(answer)};
    ports_.confirm(std::move(dialog), guarded([this](bool leave) { answerLeaveUnsaved(leave); }));
}

void FieldController::answerLeaveUnsaved(bool leave) {
    if (!leaveUnsavedAsked_) {
        return;
    }
    const std::function<void(bool)> answer = std::move(leaveUnsavedAsked_->answer);
    leaveUnsavedAsked_.reset();
    answer(leave);
}

void FieldController::endUnattended() {
    unattended_ = true;
    if (leaveUnsavedAsked_) {
        std::cerr << "Field screen: the session was not saved at the end of the run: "
                  << leaveUnsavedAsked_->error << "; the session last saved stays on disk\n";
        answerLeaveUnsaved(true);
    }
}

void FieldController::toast(const std::string& message) {
    if (shown()) {
        ports_.toast(message);
    }
}

void FieldController::toastFailure(const std::string& message) {
    if (shown()) {
        ports_.toastFailure(message);
    }
}

void FieldController::saveProgress() {
    // A cube opened from the cube browser runs on a scratch progress of its own: storing it
    // would replace the user's scenario progress and offer to continue a scenario never started.
    if (launch_.cubeBrowser) {
        return;
    }
    try {
        scenarioPrefs_.saveProgress(s_.scenario.progress);
    } catch (const std::exception& e) {
        std::cerr << "Progress save failed: " << e.what() << '\n';
    }
}

}  // namespace korvalt
