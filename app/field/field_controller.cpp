#include "app/field/field_controller.h"

#include <algorithm>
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

// Sessions with more points than this are written aside: serialising them takes the window
// longer than a frame.
constexpr std::size_t kSaveAsidePoints = 20'000;

std::size_t sessionPoints(const FieldSession& s) {
    std::size_t points = s.tracks.rawGps.size();
    for (const auto& [mode, track] : s.tracks.modeTracks.nonEmpty()) {
        points += track.points.size();
    }
    return points;
}

}  // namespace

void FieldController::persistLocalSession(std::function<void()> then, bool blockInput) {
    auto finish = [&then] {
        if (then) {
            then();
        }
    };
    // Exit has just saved the session as it is: a save asked for later without a change (the
    // screen hidden as it goes, one folded in while Exit's was written) has nothing to add.
    if (!mapLoaded() || (savedOnExit_ && !then)) {
        finish();
        return;
    }
    // A save asked for while another is writing (from a nested event, or while one runs aside)
    // is folded into a single further save.
    if ((saving_ || capturing_) && !then) {
        saveAgain_ = true;
        return;
    }
    // One that must finish (Exit's) comes after the one being taken, so the newer is written
    // last.
    if (capturing_) {
        afterCapture_.emplace_back(std::move(then), blockInput);
        return;
    }
    if (!saving_ && sessionPoints(s_) <= kSaveAsidePoints) {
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
        if (!queuedSaves_.empty()) {
            runNextSave();
        }
        finish();
        return;
    }
    // The long lists are copied a slice a turn, and the rest is taken in the last; behind the
    // cover the input changes nothing meanwhile, and without it a change shows in the end.
    auto lists = std::make_shared<SessionListsCopy>();
    capturing_ = true;
    copyListsInSteps(lists, blockInput, [this, lists, then = std::move(then), blockInput] {
        capturing_ = false;
        queueSessionSave(lists, then, blockInput);
        for (auto& [next, block] : std::exchange(afterCapture_, {})) {
            persistLocalSession(std::move(next), block);
        }
    });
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
    if (blockInput) {
        ports_.busyStep(copySlicesLeft(*lists));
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

int FieldController::copySlicesLeft(const SessionListsCopy& lists) const {
    const auto& tracks = s_.tracks;
    std::size_t left = tracks.rawGps.size() - std::min(lists.fixes.size(), tracks.rawGps.size());
    for (const WorkMode mode : kWorkModes) {
        if (const std::optional<PixelTrack>& track = tracks.modeTracks[mode]) {
            const std::optional<PixelTrack>& taken = lists.modeTracks[mode];
            left += track->points.size() -
                    std::min(taken ? taken->points.size() : 0, track->points.size());
        }
    }
    const std::size_t slices =
        (left + kFixesPerStep - 1) / kFixesPerStep + (tracks.metricSeries ? 1 : 0);
    return static_cast<int>(std::max<std::size_t>(slices, 1));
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

void FieldController::queueSessionSave(std::shared_ptr<SessionListsCopy> lists,
                                       std::function<void()> then, bool blockInput) {
    std::shared_ptr<const KvtSnapshot> snapshot;
    try {
        snapshot = std::make_shared<const KvtSnapshot>(captureKvtSnapshot(lists.get()));
    } catch (const std::exception& e) {
        std::cerr << "Session save failed: " << e.what() << '\n';
        if (then) {
            then();
        }
        return;
    }
    auto save = std::make_shared<QueuedSave>();
    save->write = [save = save.get(), snapshot, &store = localSessionStore_] {
        store.saveSession(*snapshot);
        save->written = true;
    };
    save->then = std::move(then);
    save->blockInput = blockInput;
    enqueueSave(std::move(save));
}

void FieldController::persistLocalSessionNow() {
    if (!mapLoaded()) {
        return;
    }
    try {
        localSessionStore_.saveSession(captureKvtSnapshot());
        ++sessionSaves_;
    } catch (const std::exception& e) {
        std::cerr << "Session save failed: " << e.what() << '\n';
    }
}

void FieldController::writeSavedSetAside(KvtSnapshot snapshot,
                                         std::shared_ptr<LocalSessionSwitch> saved,
                                         std::function<void()> then) {
    auto save = std::make_shared<QueuedSave>();
    // The set holds its folder's lock while it lives: it goes once written, or once it failed.
    auto staged = std::make_shared<std::shared_ptr<LocalSessionSwitch>>(std::move(saved));
    save->write = [save = save.get(), staged,
                   snapshot = std::make_shared<const KvtSnapshot>(std::move(snapshot))] {
        const std::shared_ptr<LocalSessionSwitch> set = std::move(*staged);
        set->replaceTrack(snapshot->session.rawGpsPoints);
        set->saveSession(*snapshot);
        set->commit();
        save->written = true;
    };
    save->then = std::move(then);
    save->blockInput = true;
    enqueueSave(std::move(save));
}

void FieldController::enqueueSave(std::shared_ptr<QueuedSave> save) {
    queuedSaves_.push_back(std::move(save));
    if (!saving_) {
        runNextSave();
    }
}

void FieldController::runNextSave() {
    if (queuedSaves_.empty()) {
        saving_ = false;
        if (saveAgain_) {
            saveAgain_ = false;
            persistLocalSession();
        }
        return;
    }
    saving_ = true;
    std::shared_ptr<QueuedSave> save = std::move(queuedSaves_.front());
    queuedSaves_.pop_front();
    if (save->blockInput) {
        ports_.busyStep(static_cast<int>(std::count_if(
            queuedSaves_.begin(), queuedSaves_.end(),
            [](const std::shared_ptr<QueuedSave>& next) { return next->blockInput; })));
    }
    // The writers catch what fails here: the atomic writes leave the previous files whole and
    // the next save tries again.
    auto work = [save] {
        try {
            save->write();
        } catch (const std::exception& e) {
            std::cerr << "Session save failed: " << e.what() << '\n';
        }
    };
    auto done = guarded([this, save] {
        save->write = nullptr;
        if (save->written) {
            ++sessionSaves_;
        }
        if (std::function<void()> then = std::move(save->then)) {
            save->then = nullptr;
            then();
        }
        runNextSave();
    });
    if (save->blockInput) {
        ports_.runAside(std::move(work), std::move(done));
    } else {
        ports_.runInBackground(std::move(work), std::move(done));
    }
}

void FieldController::commitLocalSession(LocalSessionSwitch& saved) {
    saved.saveSession(captureKvtSnapshot());
    saved.commit();
    ++sessionSaves_;
    // A save taken earlier and still being written aside lands after this one: the session is
    // saved once more after it.
    if (saving_) {
        saveAgain_ = true;
    }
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
    // The screen waits for what runs aside before the controller goes, and drops the answers:
    // the saves still waiting are written here, then the session once more unless Exit saved it
    // last.
    for (const std::shared_ptr<QueuedSave>& save : queuedSaves_) {
        try {
            save->write();
        } catch (const std::exception& e) {
            std::cerr << "Session save failed: " << e.what() << '\n';
        }
    }
    queuedSaves_.clear();
    saving_ = false;
    if (!savedOnExit_) {
        persistLocalSessionNow();
    }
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
    // Saved first, so a failure while the log closes can never cost the session; a long session
    // is written aside behind the busy cover and the rest waits for it. Unless the session
    // changes meanwhile, the screen's end need not save it again.
    const int savesBefore = sessionSaves_;
    persistLocalSession(guarded([this, leave, done, savesBefore] {
                            savedOnExit_ = sessionSaves_ > savesBefore;
                            // The log's close waits for the autosave's upload (bounded by the
                            // client's time-out); the rest follows once it has ended, while the
                            // controller lives.
                            endScenarioSessionLog(
                                s_.scenario.progress && s_.scenario.progress->completed,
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
                        }),
                        /*blockInput=*/true);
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
