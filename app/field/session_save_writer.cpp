#include "app/field/session_save_writer.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <utility>

#include "app/field/field_session_apply.h"
#include "base/errors.h"
#include "base/flush_line.h"

namespace korvalt {

namespace {

constexpr const char* kMapLostMessage = "The map image of the session could not be kept";

}  // namespace

struct SaveTurn::Place {
    // A step's work; none for a save.
    std::function<void(SaveTurn)> step;
    // What the step does when the screen goes before its turn; none lets it go.
    std::function<void(SaveTurn)> ifGone;
    // A save's flags, folded with those of the saves asked while it waited.
    SessionSaveWriter::SaveRequest request;
    std::vector<std::function<void(SaveOutcome)>> waiters;
    std::function<void()> atDispose;
    // The change count when the session was taken for it.
    std::uint64_t takenAt = 0;
    bool ended = false;
};

// One write of the saved set, made here or aside. Whoever claims it first writes it: the work
// aside, or the screen's end when the work's answer never came.
struct SessionSaveWriter::AsideWrite {
    std::shared_ptr<const KvtSnapshot> snapshot;
    // The change count the session was taken at.
    std::optional<std::uint64_t> takenAt;
    // A set (map, session, track as one), else "session.json" alone.
    bool set = false;
    bool track = false;
    // Staged beforehand in the step; made at the write when none.
    std::shared_ptr<LocalSessionSwitch> staged;
    bool stagedMap = false;
    // A map that an earlier set could not switch in, written again.
    std::shared_ptr<const std::string> map;
    // A session saved without its map: the set removes the map image, so that an older one
    // never stands beside it.
    bool removeMap = false;
    std::atomic<bool> claimed{false};
    // Its commit was handed to the flush line, which puts the outcome below and then says so.
    bool onLine = false;
    bool settled = false;
    std::optional<std::string> failure;
    int code = 0;
    // The staged map, read back when the set failed, so that the next save can write it.
    std::shared_ptr<const std::string> keptMap;

    SaveOutcome outcome() const { return {failure, code}; }
};

// Where the flush line's word reaches the owner: open while the writer lives.
struct SessionSaveWriter::Mailbox {
    std::mutex mutex;
    Host* host = nullptr;

    void post(std::function<void()> f) {
        const std::lock_guard lock(mutex);
        if (host != nullptr) {
            host->postToWindow(std::move(f));
        }
    }
};

// A write on the flush line whose outcome the window's thread has not heard yet.
struct SessionSaveWriter::LineWait {
    bool heard = false;
    std::function<void()> onWindow;
};

// The outcome came at once: what was to run once the line told it goes (it holds what holds
// the wait).
void SessionSaveWriter::heardHere(LineWait& wait) {
    wait.heard = true;
    wait.onWindow = nullptr;
}

namespace {

// What `commit` does with the outcome of one write: `onLine` is called on the flush line (the
// outcome is then in `failure`), while a commit made here tells `here` before it returns.
struct CommitTold {
    std::function<void()> onLine;
    bool toldHere = false;
    std::optional<WriteFailure> failure;
};

WriteDone toldTo(const std::shared_ptr<CommitTold>& told) {
    return [told](const std::optional<WriteFailure>& failure) {
        if (!onFlushLine()) {
            told->toldHere = true;
            return;
        }
        told->failure = failure;
        told->onLine();
    };
}

SaveOutcome outcomeOfError(const std::exception& e) {
    const WriteFailure failure = writeFailureOf(e);
    return {failure.what, failure.code};
}

}  // namespace

void SessionSaveWriter::runWrite(const std::shared_ptr<AsideWrite>& write,
                                 const LocalSessionStore& store,
                                 const std::optional<std::string>& refusal,
                                 std::function<void()> heard) {
    AsideWrite& w = *write;
    if (w.claimed.exchange(true)) {
        return;
    }
    std::shared_ptr<LocalSessionSwitch> set = std::move(w.staged);
    std::shared_ptr<CommitTold> told;
    WriteDone done;
    if (heard) {
        told = std::make_shared<CommitTold>();
        told->onLine = [write, told = told.get(), heard = std::move(heard)] {
            if (told->failure) {
                write->failure = told->failure->what;
                write->code = told->failure->code;
                if (write->stagedMap && told->failure->kept) {
                    write->keptMap = told->failure->kept;
                }
            }
            heard();
        };
        done = toldTo(told);
    }
    try {
        if (refusal) {
            throw StateError(*refusal);
        }
        if (!w.snapshot) {
            throw StateError("The session was not taken");
        }
        if (!w.set) {
            store.saveSession(*w.snapshot, done);
        } else {
            if (!set) {
                set = std::make_shared<LocalSessionSwitch>(store);
            }
            if (w.removeMap) {
                set->removeMapImage();
            } else if (w.map) {
                set->writeMapImage(*w.map);
            }
            if (w.track) {
                set->saveSessionWithTrack(*w.snapshot);
            } else {
                set->saveSession(*w.snapshot);
            }
            if (w.stagedMap || w.map) {
                set->keepMapIfRefused();
            }
            set->commit(done);
        }
        w.onLine = told && !told->toldHere;
    } catch (const std::exception& e) {
        const SaveOutcome failed = outcomeOfError(e);
        w.failure = failed.failure;
        w.code = failed.code;
        if (set && w.stagedMap) {
            try {
                if (auto bytes = set->stagedMapImage()) {
                    w.keptMap = std::make_shared<const std::string>(std::move(*bytes));
                }
            } catch (const std::exception& kept) {
                std::cerr << "Session save: the staged map was not kept: " << kept.what() << '\n';
            }
        }
    }
    // The set's folder lock and the session's copy go as soon as the write is done.
    set.reset();
    w.snapshot.reset();
}

std::shared_ptr<SessionSaveWriter::LineWait> SessionSaveWriter::newLineWait(
    std::function<void()> onWindow) {
    auto wait = std::make_shared<LineWait>();
    wait->onWindow = std::move(onWindow);
    return wait;
}

std::function<void()> SessionSaveWriter::fromLine(const std::shared_ptr<LineWait>& wait) {
    return [this, mailbox = mailbox_, wait] {
        // `this` is used only on the window's thread, while the owner lives.
        mailbox->post([this, wait] { hear(wait); });
    };
}

void SessionSaveWriter::awaitOnLine(const std::shared_ptr<LineWait>& wait) {
    if (!wait->heard) {
        unheard_.push_back(wait);
    }
}

void SessionSaveWriter::hear(const std::shared_ptr<LineWait>& wait) {
    if (std::exchange(wait->heard, true)) {
        return;
    }
    std::erase(unheard_, wait);
    if (std::function<void()> onWindow = std::move(wait->onWindow)) {
        onWindow();
    }
}

void SessionSaveWriter::hearTheLineNow() {
    if (unheard_.empty()) {
        return;
    }
    // The screen goes: its writes still on the line are heard here, so that the last save knows
    // what they left. Only at the end of a screen that was not left through Exit, whose save
    // waits for every write before it.
    waitForFileWrites();
    for (const auto& wait : std::vector(unheard_)) {
        hear(wait);
    }
}

void SessionSaveWriter::writeAndSettle(const std::shared_ptr<AsideWrite>& w,
                                       std::function<void(SaveOutcome)> then) {
    if (disposed_) {
        // Nothing hears later: a failure on the line is told as one nobody heard of.
        runWrite(w, store_);
        settle(*w);
        then(w->outcome());
        return;
    }
    auto wait = newLineWait([this, w, then] {
        settle(*w);
        then(w->outcome());
    });
    runWrite(w, store_, std::nullopt, fromLine(wait));
    if (w->onLine) {
        awaitOnLine(wait);
        return;
    }
    heardHere(*wait);
    settle(*w);
    then(w->outcome());
}

// ---- SaveTurn ---------------------------------------------------------------------------------

void SaveTurn::end() const {
    if (writer_ != nullptr && place_) {
        writer_->endTurn(place_);
    }
}

void SaveTurn::atDispose(std::function<void()> finish) const {
    if (place_ && !place_->ended) {
        place_->atDispose = std::move(finish);
    }
}

// ---- SessionSaveWriter ------------------------------------------------------------------------

SessionSaveWriter::SessionSaveWriter(Host& host, const LocalSessionStore& store)
    : host_(host), store_(store), mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->host = &host_;
}

SessionSaveWriter::~SessionSaveWriter() {
    closeMailbox();
}

void SessionSaveWriter::closeMailbox() {
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->host = nullptr;
}

void SessionSaveWriter::save(SaveRequest request, std::function<void(SaveOutcome)> then) {
    if (disposed_) {
        return;
    }
    // Exit has just saved the session as it is: a later save without a change (the screen
    // hidden as it goes) has nothing to add.
    if (!request.exit && !request.track && exitSaveHolds() && !setBehind()) {
        if (then) {
            then({});
        }
        return;
    }
    // A save waiting for its turn takes the session when the turn comes: one asked meanwhile
    // is folded into it.
    if (!line_.empty() && !line_.back()->step) {
        SaveTurn::Place& waiting = *line_.back();
        waiting.request.track = waiting.request.track || request.track;
        waiting.request.covered = waiting.request.covered || request.covered;
        waiting.request.exit = waiting.request.exit || request.exit;
        if (then) {
            waiting.waiters.push_back(std::move(then));
        }
        return;
    }
    auto place = std::make_shared<SaveTurn::Place>();
    place->request = request;
    if (then) {
        place->waiters.push_back(std::move(then));
    }
    line_.push_back(std::move(place));
    pump();
}

void SessionSaveWriter::inTurn(std::function<void(SaveTurn)> step,
                               std::function<void(SaveTurn)> ifGone) {
    if (disposed_ || !step) {
        return;
    }
    auto place = std::make_shared<SaveTurn::Place>();
    place->step = std::move(step);
    place->ifGone = std::move(ifGone);
    line_.push_back(std::move(place));
    pump();
}

void SessionSaveWriter::pump() {
    if (pumping_) {
        return;
    }
    pumping_ = true;
    while (!disposed_ && !active_ && !line_.empty()) {
        active_ = std::move(line_.front());
        line_.pop_front();
        const SaveTurn turn(this, active_);
        const bool wasInStep = std::exchange(inStep_, true);
        try {
            if (active_->step) {
                // Run once: what the step holds goes with it, its continuations keep their own.
                std::function<void(SaveTurn)> step = std::move(active_->step);
                step(turn);
            } else {
                runSave(turn);
            }
        } catch (...) {
            // A step that throws where it runs ends its turn: its caller hears of it.
            inStep_ = wasInStep;
            pumping_ = false;
            turn.end();
            throw;
        }
        inStep_ = wasInStep;
    }
    pumping_ = false;
}

void SessionSaveWriter::endTurn(const std::shared_ptr<SaveTurn::Place>& place) {
    if (place->ended) {
        return;
    }
    place->ended = true;
    place->atDispose = nullptr;
    if (active_ == place) {
        active_.reset();
        pump();
    }
}

std::shared_ptr<SessionSaveWriter::AsideWrite> SessionSaveWriter::newWrite(
    std::shared_ptr<const KvtSnapshot> snapshot, bool track) {
    auto w = std::make_shared<AsideWrite>();
    w->snapshot = std::move(snapshot);
    w->takenAt = changes_;
    w->track = track || pendingTrack_;
    w->removeMap = !host_.sessionHasMap();
    w->map = w->removeMap ? nullptr : pendingMap_;
    w->set = w->track || w->map != nullptr || w->removeMap;
    return w;
}

void SessionSaveWriter::settle(AsideWrite& w) {
    if (w.settled) {
        return;
    }
    w.settled = true;
    if (!w.failure) {
        ++saves_;
        if (w.takenAt) {
            savedAt_ = w.takenAt;
        }
        if (w.set) {
            if (w.map || w.stagedMap || w.removeMap) {
                pendingMap_.reset();
                mapLost_ = false;
            }
            if (w.track) {
                pendingTrack_ = false;
            }
        }
        return;
    }
    if (w.set) {
        // The files stay as they were: what this set was to switch in is written again with the
        // next save.
        if (w.stagedMap) {
            pendingMap_ = w.keptMap;
            mapLost_ = !w.keptMap;
        }
        pendingTrack_ = pendingTrack_ || w.track;
    }
}

void SessionSaveWriter::noteOutcome(const SaveOutcome& outcome) {
    if (outcome.ok()) {
        failing_ = false;
        return;
    }
    std::cerr << "Session save failed: " << *outcome.failure << '\n';
    if (!failing_) {
        failing_ = true;
        host_.saveFailed(outcome);
    }
}

void SessionSaveWriter::complete(SaveTurn::Place& place, const SaveOutcome& outcome) {
    noteOutcome(outcome);
    if (outcome.ok() && place.request.exit) {
        exitSavedAt_ = place.takenAt;
    }
    for (auto& waiter : std::exchange(place.waiters, {})) {
        waiter(outcome);
    }
}

void SessionSaveWriter::writeTrackHere(std::function<void(SaveOutcome)> then) {
    // What a write of the track alone leaves behind: a failure keeps it to be written again.
    const auto settled = [this](const SaveOutcome& outcome) { pendingTrack_ = !outcome.ok(); };
    std::optional<LocalSessionSwitch> set;
    try {
        // Staged and switched as a set, as every write of the track is: the track is read in
        // place and written a piece at a time, so a long one is never held twice.
        set.emplace(store_);
        set->replaceTrack(host_.sessionFixes());
    } catch (const std::exception& e) {
        const SaveOutcome failed = outcomeOfError(e);
        settled(failed);
        then(failed);
        return;
    }
    commitHeard([&set](const WriteDone& done) { set->commit(done); },
                [settled, then = std::move(then)](const SaveOutcome& outcome) {
                    settled(outcome);
                    then(outcome);
                });
}

void SessionSaveWriter::commitHeard(const std::function<void(const WriteDone&)>& commit,
                                    std::function<void(SaveOutcome)> then) {
    if (disposed_) {
        // Nothing hears later: a failure on the line is told as one nobody heard of.
        try {
            commit({});
        } catch (const std::exception& e) {
            then(outcomeOfError(e));
            return;
        }
        then({});
        return;
    }
    auto told = std::make_shared<CommitTold>();
    auto wait = newLineWait([told, then] {
        SaveOutcome outcome;
        if (told->failure) {
            outcome = {told->failure->what, told->failure->code};
        }
        then(outcome);
    });
    told->onLine = fromLine(wait);
    try {
        commit(toldTo(told));
    } catch (const std::exception& e) {
        heardHere(*wait);
        then(outcomeOfError(e));
        return;
    }
    if (!told->toldHere) {
        awaitOnLine(wait);
        return;
    }
    heardHere(*wait);
    then({});
}

// The track alone, written aside from a copy: whoever claims it first writes it, the work aside
// or the screen's end when the work's answer never came.
struct SessionSaveWriter::TrackWrite {
    std::vector<TrackPoint> fixes;
    std::atomic<bool> claimed{false};
    std::optional<std::string> failure;
    int code = 0;

    void run(const LocalSessionStore& store) {
        if (claimed.exchange(true)) {
            return;
        }
        try {
            LocalSessionSwitch set(store);
            set.replaceTrack(fixes);
            set.commit();
        } catch (const std::exception& e) {
            const SaveOutcome failed = outcomeOfError(e);
            failure = failed.failure;
            code = failed.code;
        }
        fixes = {};
    }
};

void SessionSaveWriter::writeTrackAside(const SaveTurn& turn, std::vector<TrackPoint> fixes,
                                        std::function<void(SaveOutcome)> then) {
    auto write = std::make_shared<TrackWrite>();
    write->fixes = std::move(fixes);
    turn.atDispose([this, write] {
        write->run(store_);
        pendingTrack_ = write->failure.has_value();
        noteOutcome({write->failure, write->code});
    });
    host_.runSaveAside([write, &store = store_] { write->run(store); },
                       [this, write, then = std::move(then)] {
                           pendingTrack_ = write->failure.has_value();
                           then({write->failure, write->code});
                       },
                       true);
}

void SessionSaveWriter::writeHere(const SaveTurn::Place& place,
                                  std::function<void(SaveOutcome)> then) {
    if (!savesSession()) {
        if (!place.request.track && !pendingTrack_) {
            then({});
            return;
        }
        writeTrackHere(std::move(then));
        return;
    }
    if (mapLost_) {
        then({kMapLostMessage});
        return;
    }
    std::shared_ptr<AsideWrite> w;
    try {
        w = newWrite(std::make_shared<const KvtSnapshot>(host_.takeSessionNow()),
                     place.request.track);
    } catch (const std::exception& e) {
        then(outcomeOfError(e));
        return;
    }
    writeAndSettle(w, std::move(then));
}

void SessionSaveWriter::runSave(const SaveTurn& turn) {
    SaveTurn::Place& place = *turn.place_;
    // Asked while Exit's save was under way (a periodic save, the window hidden as the screen
    // goes), and Exit's save now holds the session as it is: writing it again adds nothing, and
    // for a long session it would hold the screen's end, which then writes it on the window's
    // thread.
    if (!place.request.exit && !place.request.track && exitSaveHolds() && !setBehind()) {
        complete(place, {});
        turn.end();
        return;
    }
    if (!savesSession() || !host_.sessionIsLong() || mapLost_) {
        place.takenAt = changes_;
        // The turn goes on until the disk has it: a save asked meanwhile waits, folded into one.
        writeHere(place, [this, turn](SaveOutcome outcome) {
            complete(*turn.place_, outcome);
            turn.end();
        });
        return;
    }
    // A long session: taken a slice a turn, then written aside. The screen's end meanwhile
    // takes it whole and writes it here.
    const bool track = place.request.track;
    turn.atDispose([this, turn] {
        SaveTurn::Place& p = *turn.place_;
        writeHere(p, [this](SaveOutcome outcome) { noteOutcome(outcome); });
    });
    host_.takeSession(place.request.covered, std::nullopt, [this, turn, track](Taken taken) {
        SaveTurn::Place& p = *turn.place_;
        p.takenAt = changes_;
        if (!taken.snapshot) {
            complete(p, {taken.error});
            turn.end();
            return;
        }
        startAside(turn, newWrite(std::move(taken.snapshot), track), p.request.covered,
                   [this, turn](SaveOutcome outcome) {
                       complete(*turn.place_, outcome);
                       turn.end();
                   });
    });
}

void SessionSaveWriter::startAside(const SaveTurn& turn, std::shared_ptr<AsideWrite> write,
                                   bool covered, std::function<void(SaveOutcome)> then) {
    turn.atDispose([this, write] {
        runWrite(write, store_);
        settle(*write);
        noteOutcome(write->outcome());
    });
    // Aside, the write flushes on its own thread: its outcome is known when the work ends.
    host_.runSaveAside([write, &store = store_] { runWrite(write, store); },
                       [this, write, then = std::move(then)] {
                           settle(*write);
                           then(write->outcome());
                       },
                       covered);
}

void SessionSaveWriter::writeSet(const SaveTurn& turn, SetParts parts,
                                 std::function<void(SaveOutcome)> then) {
    auto w = std::make_shared<AsideWrite>();
    w->set = true;
    w->staged = std::move(parts.staged);
    w->stagedMap = parts.stagedMap;
    w->track = parts.track || pendingTrack_;
    w->removeMap = !host_.sessionHasMap();
    // A new map staged here supersedes one that an earlier set could not switch in.
    if (!parts.stagedMap && !w->removeMap) {
        w->map = pendingMap_;
    }
    auto finish = [this, then = std::move(then)](SaveOutcome outcome) {
        noteOutcome(outcome);
        if (then) {
            then(outcome);
        }
    };
    if (!savesSession()) {
        // No session is saved without its map unless it holds what the user brought; the track
        // alone is this set. A long track copied aside beforehand, and still the session's, is
        // written aside from the copy.
        if (!parts.track && !pendingTrack_) {
            finish({});
        } else if (parts.fixesTaken && !disposed_ &&
                   fixesLookSame(*parts.fixesTaken, host_.sessionFixes())) {
            writeTrackAside(turn, std::move(*parts.fixesTaken), std::move(finish));
        } else {
            writeTrackHere(std::move(finish));
        }
        return;
    }
    if (disposed_) {
        // Carried out as the screen goes: nothing answers later, so it is written here.
        try {
            w->snapshot = std::make_shared<const KvtSnapshot>(host_.takeSessionNow());
            w->takenAt = changes_;
        } catch (const std::exception& e) {
            runWrite(w, store_, e.what());
        }
        runWrite(w, store_);
        settle(*w);
        finish(w->outcome());
        return;
    }
    // The screen's end while the session is taken: taken whole and written here.
    turn.atDispose([this, w] {
        if (!w->snapshot && !w->claimed) {
            try {
                w->snapshot = std::make_shared<const KvtSnapshot>(host_.takeSessionNow());
                w->takenAt = changes_;
            } catch (const std::exception& e) {
                std::cerr << "Session save failed: " << e.what() << '\n';
            }
        }
        runWrite(w, store_);
        settle(*w);
        noteOutcome(w->outcome());
    });
    host_.takeSession(true, std::move(parts.fixesTaken),
                      [this, turn, w, finish = std::move(finish)](Taken taken) {
                          if (!taken.snapshot) {
                              // Nothing is written; what was staged is kept for the next save.
                              runWrite(w, store_, taken.error);
                              settle(*w);
                              finish(w->outcome());
                              return;
                          }
                          w->snapshot = std::move(taken.snapshot);
                          w->takenAt = changes_;
                          startAside(turn, w, true, finish);
                      });
}

void SessionSaveWriter::commitSetHere(LocalSessionSwitch& saved,
                                      std::function<void(SaveOutcome)> heard) {
    if (!mayWriteHere()) {
        throw StateError("The saved set is being written");
    }
    auto w = std::make_shared<AsideWrite>();
    w->set = true;
    w->stagedMap = true;
    w->track = pendingTrack_;
    w->takenAt = changes_;
    const KvtSnapshot snapshot = host_.takeSessionNow();
    if (w->track) {
        saved.replaceTrack(snapshot.session.rawGpsPoints);
    }
    saved.saveSession(snapshot);
    saved.keepMapIfRefused();
    auto told = std::make_shared<CommitTold>();
    // A refusal on the line is a failed save: the map stays shown, kept for the next save.
    auto wait = newLineWait([this, w, told, heard] {
        if (told->failure) {
            w->failure = told->failure->what;
            w->code = told->failure->code;
            w->keptMap = told->failure->kept;
        }
        settle(*w);
        noteOutcome(w->outcome());
        heard(w->outcome());
    });
    told->onLine = fromLine(wait);
    // A failure here is thrown, the set unwritten and nothing of it kept: the caller puts the
    // session back as it was.
    saved.commit(disposed_ ? WriteDone{} : toldTo(told));
    if (!disposed_ && !told->toldHere) {
        awaitOnLine(wait);
        return;
    }
    heardHere(*wait);
    settle(*w);
    noteOutcome({});
    heard({});
}

void SessionSaveWriter::clearSavedSet() {
    inTurn([this](SaveTurn turn) {
        std::optional<LocalSessionSwitch> cleared;
        try {
            cleared.emplace(store_);
            cleared->removeMapImage();
            cleared->removeSession();
            cleared->replaceTrack({});
        } catch (const std::exception& e) {
            std::cerr << "Field screen: saved session not cleared: " << e.what() << '\n';
            turn.end();
            return;
        }
        commitHeard([&cleared](const WriteDone& done) { cleared->commit(done); },
                    [this, turn](const SaveOutcome& outcome) {
                        if (outcome.ok()) {
                            pendingMap_.reset();
                            mapLost_ = false;
                            pendingTrack_ = false;
                            exitSavedAt_.reset();
                            savedAt_.reset();
                        } else {
                            std::cerr
                                << "Field screen: saved session not cleared: " << *outcome.failure
                                << '\n';
                        }
                        turn.end();
                    });
    });
}

void SessionSaveWriter::finishAtDispose() {
    if (disposed_) {
        return;
    }
    disposed_ = true;
    // What is still on the line is heard first: a set refused there is written again below.
    hearTheLineNow();
    // The step under way first, so that nothing lands before what it staged.
    if (std::shared_ptr<SaveTurn::Place> active = std::move(active_)) {
        if (std::function<void()> finish = std::exchange(active->atDispose, nullptr)) {
            // It may write the set it staged here, as its own turn.
            active_ = active;
            const bool wasInStep = std::exchange(inStep_, true);
            try {
                finish();
            } catch (const std::exception& e) {
                std::cerr << "Session save failed: " << e.what() << '\n';
            }
            inStep_ = wasInStep;
            active_.reset();
        }
        active->ended = true;
    }
    // A session saved as it is now, by Exit or any save since its last change, is not written
    // again: for a long one that would hold the screen's end for as long as the save took.
    bool again = !savedAsItIs() || setBehind();
    SaveTurn::Place last;
    for (const auto& place : std::exchange(line_, {})) {
        if (place->step) {
            // A step not begun changed nothing yet. One that says how is carried out here, in
            // its place in the line (a map picked, a package asked for are the user's work);
            // any other is let go.
            if (place->ifGone) {
                carryOutAtDispose(place);
                again = again || !savedAsItIs() || setBehind();
            }
            continue;
        }
        again = true;
        last.request.track = last.request.track || place->request.track;
    }
    if (again) {
        writeHere(last, [](const SaveOutcome& outcome) {
            if (!outcome.ok()) {
                std::cerr << "Session save failed: " << *outcome.failure << '\n';
            }
        });
    }
    // Nothing written from here on is heard: the line's word no longer reaches the owner, whose
    // parts go after this.
    closeMailbox();
}

void SessionSaveWriter::carryOutAtDispose(const std::shared_ptr<SaveTurn::Place>& place) {
    const SaveTurn turn(this, place);
    active_ = place;
    const bool wasInStep = std::exchange(inStep_, true);
    try {
        std::function<void(SaveTurn)> ifGone = std::move(place->ifGone);
        place->step = nullptr;
        ifGone(turn);
    } catch (const std::exception& e) {
        std::cerr << "Field screen: work asked before the screen went not carried out: " << e.what()
                  << '\n';
    }
    inStep_ = wasInStep;
    // Whatever it left under way (a write it asked for) is written before the next.
    if (std::function<void()> finish = std::exchange(place->atDispose, nullptr)) {
        finish();
    }
    place->ended = true;
    active_.reset();
}

}  // namespace korvalt
