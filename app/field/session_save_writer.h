#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/local_session_store.h"
#include "base/flush_line.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/models/track_point.h"

namespace korvalt {

// How one save ended: once the disk has it, or has refused it.
struct SaveOutcome {
    // What failed, as the error says it; none when everything asked was written (or there was
    // nothing to write: no map, and nothing the user brought).
    std::optional<std::string> failure;
    // The system's error number of the failure when there was one, else 0.
    int code = 0;
    bool ok() const { return !failure; }
};

class SessionSaveWriter;

// What a save asks for.
struct SessionSaveRequest {
    // The current track is written with the session (as one set).
    bool track = false;
    // Taken and written behind the busy cover.
    bool covered = false;
    // Exit's save: never skipped, and once written with nothing changed since, the
    // screen's end need not save again.
    bool exit = false;
};

// What a set written in a step holds beside the session.
struct SessionSetParts {
    // Staged beforehand in this step (a package's map); made at the write when none.
    std::shared_ptr<LocalSessionSwitch> staged;
    // `staged` holds a new map image.
    bool stagedMap = false;
    // The session's fixes replace the current track.
    bool track = true;
    // A copy of the fixes made aside, standing for them while they are unchanged.
    std::optional<std::vector<TrackPoint>> fixesTaken;
};

// A place in the writer's line, handed to the step that runs there. Nothing else writes the
// saved set until the step ends it.
class SaveTurn {
  public:
    SaveTurn() = default;
    // The step is over: the next place in line goes on. Once; later calls do nothing.
    void end() const;
    // What to do when the screen goes in the middle of this step (the answers of its work aside
    // never come then): write what it holds here and now, or let go of what it staged. Replaces
    // what an earlier part of the step set.
    void atDispose(std::function<void()> finish) const;
    explicit operator bool() const { return place_ != nullptr; }

  private:
    friend class SessionSaveWriter;
    struct Place;
    SaveTurn(SessionSaveWriter* writer, std::shared_ptr<Place> place)
        : writer_(writer), place_(std::move(place)) {}
    SessionSaveWriter* writer_ = nullptr;
    std::shared_ptr<Place> place_;
};

// The one writer of the saved set: the map image, "session.json" and the current track
// ("current.jsonl"). Every save of the field screen comes here and is written one at a time, in
// the order asked: a write never lands before one asked for earlier, and no lone session write
// lands while a set is staged, because a set is staged only by the step whose turn it is.
//
// Two kinds of places wait in line:
//  - saves (`save`): the session as it is when its turn comes, with the track when asked; a
//    save asked while another waits is folded into it. Taken then, a save never writes an older
//    session over a newer one. A long session is taken a slice a turn and written aside.
//  - steps (`inTurn`): work that changes what the saved set must hold (a new map, an import, a
//    restore, a fresh start) runs at its turn and writes through `writeSet` / `commitSetHere`.
//
// A save counts once the disk has it. Written on the window's thread, whose flushes the flush
// line makes (base/flush_line.h), a write's outcome comes from the line later: the place in line
// is held until then, so a save refused there is a failed save like one refused at once, and the
// next place starts only after it is heard. A failed write leaves the files as they were (every
// write is atomic) and the work stays to be saved: a set that could not be switched (its map, the
// track) is written again with the next save, its map kept for it. The owner hears of every
// failure; the waiters of a place get its outcome. Toolkit-free: the owner runs the work aside,
// takes the session and carries the line's word back to the window's thread.
class SessionSaveWriter {
  public:
    // A session taken for a save, or why it could not be.
    struct Taken {
        std::shared_ptr<const KvtSnapshot> snapshot;
        std::string error;
    };

    // What the writer asks of its owner.
    class Host {
      public:
        virtual ~Host() = default;
        // A session with a map is saved with it; without one only its track is, unless the
        // session is saved without its map.
        virtual bool sessionHasMap() const = 0;
        // A session without a map that holds what the user brought (an import applied, a saved
        // session restored) is saved whole all the same, its set without a map image: an older
        // map, and the session it belonged to, never come back over it.
        virtual bool sessionSavedWithoutMap() const = 0;
        // Taking and writing it costs the window more than a frame: it is written aside.
        virtual bool sessionIsLong() const = 0;
        // Takes the session as it is now; a long one a slice a turn (behind the busy cover when
        // `covered`), so `taken` may run later, on the window's thread, while the owner lives.
        // `fixesTaken`, copied beforehand, stands for the session's fixes while they are unchanged.
        virtual void takeSession(bool covered, std::optional<std::vector<TrackPoint>> fixesTaken,
                                 std::function<void(Taken)> taken) = 0;
        // The whole session, here and now. Throws what capturing throws.
        virtual KvtSnapshot takeSessionNow() = 0;
        // The session's fixes, for a track saved without a map: read here, on the window's
        // thread, while it is written, never copied (a long track is tens of megabytes).
        virtual const std::vector<TrackPoint>& sessionFixes() const = 0;
        // Runs `work` off the window's thread, then `done` on it while the owner lives; behind
        // the busy cover when `covered`, else with the input live.
        virtual void runSaveAside(std::function<void()> work, std::function<void()> done,
                                  bool covered) = 0;
        // A write failed; told once until a write succeeds again.
        virtual void saveFailed(const SaveOutcome& outcome) = 0;
        // Runs `f` later on the window's thread, while the owner lives; callable from any thread
        // (the flush line tells a write's outcome on its own).
        virtual void postToWindow(std::function<void()> f) = 0;
    };

    using SaveRequest = SessionSaveRequest;
    using SetParts = SessionSetParts;

    SessionSaveWriter(Host& host, const LocalSessionStore& store);
    ~SessionSaveWriter();
    SessionSaveWriter(const SessionSaveWriter&) = delete;
    SessionSaveWriter& operator=(const SessionSaveWriter&) = delete;

    // A save of the session as it will be at its turn; `then` gets its outcome (while the owner
    // lives). Skipped, unless it is Exit's, when Exit's save holds the session as it is.
    void save(SaveRequest request = {}, std::function<void(SaveOutcome)> then = {});
    // `step` runs once every place before it is done; it ends its turn with `SaveTurn::end`.
    // Runs at once while the line is empty. `ifGone`: what the step does instead, here and now on
    // the window's thread, when the screen goes before its turn comes (a map picked, a package
    // asked for: the user's work, not to be dropped); it writes through the writer as a step
    // does, and its `writeSet` is written at once. None lets a step that has not begun go.
    void inTurn(std::function<void(SaveTurn)> step, std::function<void(SaveTurn)> ifGone = {});
    // A fresh start: removes the map, the session and the track as one, at its turn (at once
    // while the line is empty). A failure is only logged: the start goes on either way.
    void clearSavedSet();

    // ---- Within a step (`turn` is the running one) ---------------------------------------------
    // Takes the session and writes it with `parts` as one set aside, behind the busy cover; `then`
    // gets the outcome while the owner lives. The turn goes on until the step ends it. A session
    // without a map is saved only when the host saves it so (with the map image removed in the
    // set); otherwise its track alone is switched in, here, or aside from `parts.fixesTaken`
    // while that is still the session's track. A failure is told as a save's is.
    void writeSet(const SaveTurn& turn, SetParts parts, std::function<void(SaveOutcome)> then);
    // Adds the session as it is now (and what is waiting to be written again) to `saved` and
    // switches the set here. Only from within a running step, which goes on until `heard` has run.
    // Throws what the switch throws at once; nothing of the set is then written. `heard` gets the
    // outcome once the disk has it (before this returns where the switch is made here): a set
    // refused later is a failed save, told as one, and its map is kept for the next save.
    void commitSetHere(LocalSessionSwitch& saved, std::function<void(SaveOutcome)> heard);

    // Runs `commit` here; `then` gets the outcome once heard: at once when the commit is made
    // here (a throw is a failure), or on the window's thread once the flush line has told it.
    // Outside the line of places: also for the screen's other files whose writing the user is
    // told of (an export, a page), which the screen's end hears as it hears the saves on the line.
    void commitHeard(const std::function<void(const WriteDone&)>& commit,
                     std::function<void(SaveOutcome)> then);

    // The session changed (every change of it is shown).
    void noteChanged() { ++changes_; }
    // The screen goes: the step under way finishes or lets go of what it staged, the steps
    // waiting are carried out here in their order (those that say how), then the saves waiting
    // and the session once more unless Exit's save holds it as it is. Nothing runs in line after
    // this.
    void finishAtDispose();

    // Nothing is under way or waiting.
    bool idle() const { return !active_ && line_.empty(); }
    // Writes handed to the flush line whose outcome has not been heard yet.
    std::size_t writesOnTheLine() const { return unheard_.size(); }
    // The change count: a change since `changesNow()` was read moves it.
    std::uint64_t changesNow() const { return changes_; }
    // A set may be staged and switched here: the line is empty, or a step is running here.
    bool mayWriteHere() const { return idle() || inStep_; }
    // Sessions written to "session.json".
    int saves() const { return saves_; }
    // The map of a set that failed to switch in, kept for the next save; none otherwise. The
    // map file still holds the one before it meanwhile.
    const std::shared_ptr<const std::string>& mapNotSaved() const { return pendingMap_; }
    // A set that failed is to be written again with the next save.
    bool setBehind() const { return pendingMap_ != nullptr || mapLost_ || pendingTrack_; }

  private:
    friend class SaveTurn;
    struct AsideWrite;

    struct Mailbox;
    struct LineWait;

    // Writes `w` unless someone claimed it first; with `refusal`, writes nothing and fails so.
    // Where its commit is handed to the flush line, `w.onLine` is set on return and the outcome
    // is put in `w` by the line, which then calls `heard` (none: the line tells a failure as one
    // nobody hears of, through reportFlushLineFailure).
    static void runWrite(const std::shared_ptr<AsideWrite>& w, const LocalSessionStore& store,
                         const std::optional<std::string>& refusal = std::nullopt,
                         std::function<void()> heard = {});
    // A write's outcome to be heard on the window's thread: `onWindow` runs once, when the line
    // has told it (`fromLine`, called there) or at the screen's end if that comes first. Only a
    // write that went to the line is awaited (`awaitOnLine`).
    std::shared_ptr<LineWait> newLineWait(std::function<void()> onWindow);
    std::function<void()> fromLine(const std::shared_ptr<LineWait>& wait);
    void awaitOnLine(const std::shared_ptr<LineWait>& wait);
    void hear(const std::shared_ptr<LineWait>& wait);
    static void heardHere(LineWait& wait);
    // At the screen's end: waits for the writes still on the line and hears them here.
    void hearTheLineNow();
    // The line's word reaches the owner no more.
    void closeMailbox();
    // Writes `w` here and settles it once its outcome is heard; `then` gets the outcome.
    void writeAndSettle(const std::shared_ptr<AsideWrite>& w,
                        std::function<void(SaveOutcome)> then);
    void pump();
    void endTurn(const std::shared_ptr<SaveTurn::Place>& place);
    void runSave(const SaveTurn& turn);
    // Writes the session (and the set parts due) here; `then` gets the outcome once heard
    // (before this returns unless the write waits on the flush line).
    void writeHere(const SaveTurn::Place& place, std::function<void(SaveOutcome)> then);
    // Without a map: the session's fixes as the current track, switched in here as a set.
    void writeTrackHere(std::function<void(SaveOutcome)> then);
    // The same from `fixes`, a copy of them, switched in aside behind the busy cover; `then` gets
    // the outcome while the owner lives.
    struct TrackWrite;
    void writeTrackAside(const SaveTurn& turn, std::vector<TrackPoint> fixes,
                         std::function<void(SaveOutcome)> then);
    // Runs a step that never got its turn at the screen's end, as its `ifGone` says.
    void carryOutAtDispose(const std::shared_ptr<SaveTurn::Place>& place);
    void startAside(const SaveTurn& turn, std::shared_ptr<AsideWrite> write, bool covered,
                    std::function<void(SaveOutcome)> then);
    // A write of `snapshot`, with the track when asked and what a failed set left behind.
    std::shared_ptr<AsideWrite> newWrite(std::shared_ptr<const KvtSnapshot> snapshot, bool track);
    void settle(AsideWrite& write);
    void complete(SaveTurn::Place& place, const SaveOutcome& outcome);
    void noteOutcome(const SaveOutcome& outcome);
    bool exitSaveHolds() const { return exitSavedAt_ && *exitSavedAt_ == changes_; }
    bool savedAsItIs() const { return exitSaveHolds() || (savedAt_ && *savedAt_ == changes_); }
    // The session itself is saved: with its map, or without one as the host says.
    bool savesSession() const { return host_.sessionHasMap() || host_.sessionSavedWithoutMap(); }

    Host& host_;
    const LocalSessionStore& store_;
    std::deque<std::shared_ptr<SaveTurn::Place>> line_;
    std::shared_ptr<SaveTurn::Place> active_;
    bool pumping_ = false;
    bool inStep_ = false;
    bool disposed_ = false;
    int saves_ = 0;
    // A failure has been told and no write has succeeded since.
    bool failing_ = false;
    std::uint64_t changes_ = 0;
    // The change count the last successful save of Exit took the session at.
    std::optional<std::uint64_t> exitSavedAt_;
    // The change count the last successful save of the whole session took it at.
    std::optional<std::uint64_t> savedAt_;
    // What a failed set left behind: the map it could not switch in, and the track.
    std::shared_ptr<const std::string> pendingMap_;
    // A set's map could not even be read back: the session is not saved over the old map.
    bool mapLost_ = false;
    bool pendingTrack_ = false;
    // The writes on the flush line not heard yet.
    std::vector<std::shared_ptr<LineWait>> unheard_;
    // Where the line's word reaches the owner; closed when the writer goes.
    std::shared_ptr<Mailbox> mailbox_;
};

}  // namespace korvalt
