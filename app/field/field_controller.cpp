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

namespace {

std::size_t sessionPoints(const FieldSession& s) {
    std::size_t points = s.tracks.rawGps.size();
    for (const auto& [mode, track] : s.tracks.modeTracks.nonEmpty()) {
        points += track.points.size();
    }
    return points;
}

}  // namespace

void FieldController::persistLocalSession() {
    writer_.save();
}

bool FieldController::sessionIsLong() const {
    return sessionPoints(s_) > kSaveAsidePoints;
}

void FieldController::takeSession(bool covered, std::optional<std::vector<TrackPoint>> fixesTaken,
                                  std::function<void(SessionSaveWriter::Taken)> taken) {
    // The long lists are copied a slice a turn, and the rest is taken in the last; behind the
    // cover the input changes nothing meanwhile, and without it a change shows in the end.
    auto lists = std::make_shared<SessionListsCopy>();
    if (fixesTaken) {
        // A copy made aside stands for the fixes while they are still the session's.
        lists->fixes = std::move(*fixesTaken);
    }
    copyListsInSteps(lists, covered, [this, lists, taken = std::move(taken)] {
        SessionSaveWriter::Taken out;
        try {
            out.snapshot = std::make_shared<const KvtSnapshot>(captureKvtSnapshot(lists.get()));
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        taken(std::move(out));
    });
}

void FieldController::runSaveAside(std::function<void()> work, std::function<void()> done,
                                   bool covered) {
    if (covered) {
        ports_.runAside(std::move(work), guarded(std::move(done)));
    } else {
        ports_.runInBackground(std::move(work), guarded(std::move(done)));
    }
}

void FieldController::saveFailed(const std::string& error) {
    toastFailure(
        (s_.scenario.lang == HelpLang::ru ? "Сессия не сохранена: " : "Session not saved: ") +
        error);
}

void FieldController::copyListsInSteps(std::shared_ptr<SessionListsCopy> lists, bool blockInput,
                                       std::function<void()> then) {
    // Each slice in a turn of its own, the first too: the turn that asked has its own work.
    auto next = guarded([this, lists, blockInput, then = std::move(then)] {
        copyListsSlice(lists, blockInput, then);
    });
    if (blockInput) {
        ports_.runAside([] {}, std::move(next));
    } else {
        ports_.runInBackground([] {}, std::move(next));
    }
}

void FieldController::copyListsSlice(std::shared_ptr<SessionListsCopy> lists, bool blockInput,
                                     std::function<void()> then) {
    const auto& tracks = s_.tracks;
    if (!lists->started) {
        lists->started = true;
        lists->revision = s_.revision;
        lists->fixes.reserve(tracks.rawGps.size());
    }
    // A change meanwhile ends the copy: the capture then takes the session whole.
    if (lists->revision != s_.revision || lists->fixes.size() > tracks.rawGps.size()) {
        then();
        return;
    }
    std::size_t budget = kFixesPerStep;
    const auto append = [&budget](auto& into, const auto& from) {
        if (into.size() > from.size()) {
            return;
        }
        const std::size_t end = std::min(from.size(), into.size() + budget);
        budget -= end - into.size();
        into.insert(into.end(), from.begin() + std::ptrdiff_t(into.size()),
                    from.begin() + std::ptrdiff_t(end));
    };
    append(lists->fixes, tracks.rawGps);
    bool tracksTaken = true;
    for (const WorkMode mode : kWorkModes) {
        const std::optional<PixelTrack>& track = tracks.modeTracks[mode];
        if (!track) {
            continue;
        }
        std::optional<PixelTrack>& into = lists->modeTracks[mode];
        if (!into) {
            into = PixelTrack{track->source, {}};
            into->points.reserve(track->points.size());
        }
        append(into->points, track->points);
        tracksTaken = tracksTaken && into->points.size() == track->points.size();
    }
    if (budget > 0 && tracksTaken && lists->fixes.size() == tracks.rawGps.size()) {
        // In a slice of its own: it is about as long as the fixes.
        if (budget == kFixesPerStep || !tracks.metricSeries) {
            lists->metricSeries = tracks.metricSeries;
            lists->complete = true;
            then();
            return;
        }
    }
    copyListsInSteps(std::move(lists), blockInput, std::move(then));
}

bool FieldController::listsStillCurrent(const SessionListsCopy& lists) const {
    // Every change is shown, and so bumps the revision. The lengths and ends are compared as
    // well: fixes copied before the first slice (as an apply copies them aside) must still be
    // the session's, and a list appended to or cut without a bump is not taken.
    const auto& tracks = s_.tracks;
    if (!lists.started || lists.revision != s_.revision ||
        !fixesLookSame(lists.fixes, tracks.rawGps)) {
        return false;
    }
    if (!lists.complete) {
        return true;
    }
    for (const WorkMode mode : kWorkModes) {
        const std::optional<PixelTrack>& now = tracks.modeTracks[mode];
        const std::optional<PixelTrack>& taken = lists.modeTracks[mode];
        if (now.has_value() != taken.has_value() ||
            (now && (now->points.size() != taken->points.size() ||
                     (!now->points.empty() && (now->points.front() != taken->points.front() ||
                                               now->points.back() != taken->points.back()))))) {
            return false;
        }
    }
    const auto samples = [](const std::optional<MetricSeriesBundle>& series) {
        return series ? series->tSec().size() : std::size_t(0);
    };
    return lists.metricSeries.has_value() == tracks.metricSeries.has_value() &&
           samples(lists.metricSeries) == samples(tracks.metricSeries);
}

void FieldController::persistTrackWithSession() {
    // Without a map only the track is written; with one, the session and the track as one set.
    writer_.save({.track = true, .covered = true});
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
    // The screen waits for what runs aside before the controller goes, and drops the answers:
    // the step under way finishes (a set it staged is switched in, or let go before its apply),
    // the saves waiting are written here, then the session once more unless Exit's save holds
    // it as it is.
    writer_.finishAtDispose();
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
    // Saved first, after every save asked before, so a failure while the log closes can never
    // cost the session; a long session is written aside behind the busy cover and the rest
    // waits for it. Only this save's own outcome counts: one that finished meanwhile says
    // nothing of the last change.
    auto goOn = [this, leave, done, settled] {
        if (settled) {
            settled(true);
        }
        // The log's close waits for the autosave's upload (bounded by the client's time-out);
        // the rest follows once it has ended, while the controller lives.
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
    };
    writer_.save({.covered = true, .exit = true},
                 guarded([this, goOn, settled](SaveOutcome outcome) {
                     if (outcome.ok()) {
                         goOn();
                         return;
                     }
                     askLeaveUnsaved(*outcome.failure, guarded([goOn, settled](bool leaveAnyway) {
                         if (leaveAnyway) {
                             goOn();
                         } else if (settled) {
                             settled(false);
                         }
                     }));
                 }));
}

void FieldController::askLeaveUnsaved(const std::string& error,
                                      std::function<void(bool leave)> answer) {
    const bool ru = s_.scenario.lang == HelpLang::ru;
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
    askingLeaveUnsaved_ = true;
    ports_.confirm(std::move(dialog), guarded([this, answer = std::move(answer)](bool leave) {
                       askingLeaveUnsaved_ = false;
                       answer(leave);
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
