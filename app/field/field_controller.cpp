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
        services_.timers.periodic(kPersistInterval, guarded([this] { persistLocalSession(); }));
}

void FieldController::stopSessionPersistTimer() {
    services_.timers.cancel(s_.timers.sessionPersist);
    s_.timers.sessionPersist = 0;
}

void FieldController::persistLocalSession() {
    if (!mapLoaded()) {
        return;
    }
    // Saves run to their end on the UI thread; one asked for while another is writing (from a
    // nested event) is folded into a single further save.
    if (saving_) {
        saveAgain_ = true;
        return;
    }
    saving_ = true;
    do {
        saveAgain_ = false;
        try {
            localSessionStore_.saveSession(captureKvtSnapshot());
            ++sessionSaves_;
        } catch (const std::exception& e) {
            // The atomic writer leaves the previous file whole; the next save tries again.
            std::cerr << "Session save failed: " << e.what() << '\n';
        }
    } while (saveAgain_);
    saving_ = false;
}

void FieldController::commitLocalSession(LocalSessionSwitch& saved) {
    saved.saveSession(captureKvtSnapshot());
    saved.commit();
    ++sessionSaves_;
}

void FieldController::persistTrackWithSession() {
    try {
        if (!mapLoaded()) {
            trackStore_.replaceCurrent(s_.tracks.rawGps);
            return;
        }
        LocalSessionSwitch saved(localSessionStore_);
        saved.replaceTrack(s_.tracks.rawGps);
        commitLocalSession(saved);
    } catch (const std::exception& e) {
        std::cerr << "Field screen: current track not saved: " << e.what() << '\n';
    }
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
    s_.timers.blink = services_.timers.periodic(kBlinkStep, guarded([this] {
                                                    s_.timers.blinkForward =
                                                        !s_.timers.blinkForward;
                                                    if (blinkListener_) {
                                                        blinkListener_();
                                                    }
                                                }));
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
    persistLocalSession();
    const bool completed = s_.scenario.progress && s_.scenario.progress->completed;
    if (logCloseInFlight_) {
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

void FieldController::onExitField(bool leave, std::function<void()> done) {
    if (disposed_) {
        if (done) {
            done();
        }
        return;
    }
    // Saved first, so a failure while the log closes can never cost the session.
    persistLocalSession();
    // The log's close waits for the autosave's upload (bounded by the client's time-out); the
    // rest follows once it has ended, while the controller lives.
    endScenarioSessionLog(s_.scenario.progress && s_.scenario.progress->completed,
                          guarded([this, leave, done] {
                              saveProgress();
                              headingService_.stop();
                              if (leave && shown()) {
                                  ports_.popScreen();
                              }
                              if (done) {
                                  done();
                              }
                          }));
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
