// An import held to the bounds of one session: what it makes is measured as the session's text
// would be written, and an import beyond them is undone, so that the program never accepts a
// session that Export (and the package reader of every peer) would refuse. The measure counts
// the text without writing it; a long session is still tens of megabytes of it, so it is counted
// aside, behind the busy cover, on a copy taken a slice a turn (the fixes read where they are):
// no turn of the window waits on it.

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/field/field_controller.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/kvt_session_measure.h"

namespace korvalt {

// An import applied and waiting to be held to the bounds: what it changed, to be put back whole
// when it is refused, and the measure once it is made.
struct SessionBoundsCheck {
    FieldSession::Course courseBefore;
    FieldSession::Tracks tracksBefore;
    bool showTrackLineBefore = false;
    UiCopy::OverSessionImport what = UiCopy::OverSessionImport::activity;
    std::function<void(bool kept)> decided;
    // Made aside, read here once `measured` is set.
    std::optional<KvtSessionMeasure> measure;
    // A number the text cannot carry: no save could write the session either.
    std::optional<std::string> unwritable;
    std::atomic<bool> measured{false};
    bool settled = false;
};

namespace {

void measureInto(SessionBoundsCheck& check, const KvtSnapshot& snapshot) {
    try {
        check.measure = measureKvtSessionText(snapshot);
    } catch (const std::exception& e) {
        check.unwritable = e.what();
    }
    check.measured = true;
}

}  // namespace

void FieldController::applyWithinSessionBounds(const SaveTurn& turn, UiCopy::OverSessionImport what,
                                               BusyWork work, const std::function<void()>& apply,
                                               std::function<void(bool kept)> decided) {
    // What the import may change, put back whole when it is refused: the track on the map, the
    // course seeded from it and its length.
    auto check = std::make_shared<SessionBoundsCheck>();
    check->courseBefore = s_.course;
    check->tracksBefore = s_.tracks;
    check->showTrackLineBefore = s_.show.showTrackLine;
    check->what = what;
    check->decided = std::move(decided);
    apply();
    if (!sessionIsLong() || disposed_) {
        // A short session is measured in less than a frame; at the screen's end nothing answers
        // later.
        measureBoundsHere(*check);
        settleBounds(check);
        return;
    }
    // The screen goes before the answer: the work aside has ended by then (the screen waits for
    // it), and what it measured, or a measure here, settles the import as the answer would.
    turn.atDispose([this, check] {
        if (!check->measured) {
            measureBoundsHere(*check);
        }
        settleBounds(check);
    });
    // The cover is named before the copy's first slice, whose covered work goes on under it. No
    // save takes the session meanwhile: they wait in line behind this turn.
    auto lists = std::make_shared<SessionListsCopy>();
    lists->stepsAfter = 1;
    // The cover keeps every change off the session until the measure is done (a save waits
    // behind this turn): it reads the fixes where they are, and a long track is not copied.
    lists->fixesInPlace = true;
    ports_.runAsideAs(
        work, [] {}, guarded([this, check, lists, work] {
            copyListsInSteps(lists, true, [this, check, lists, work] {
                // The session as the import left it, taken here; of the session itself the work
                // aside reads only the fixes, which the cover keeps as they are.
                auto snapshot = std::make_shared<std::optional<KvtSnapshot>>();
                try {
                    *snapshot = captureKvtSnapshot(lists.get());
                } catch (const std::exception& e) {
                    check->unwritable = e.what();
                    check->measured = true;
                    settleBounds(check);
                    return;
                }
                ports_.busyStep(0);
                ports_.runAsideAs(
                    work,
                    [check, snapshot] {
                        measureInto(*check, **snapshot);
                        snapshot->reset();
                    },
                    guarded([this, check] { settleBounds(check); }));
            });
        }));
}

void FieldController::measureBoundsHere(SessionBoundsCheck& check) {
    measureInto(check, captureKvtSnapshot());
}

void FieldController::settleBounds(const std::shared_ptr<SessionBoundsCheck>& check) {
    if (check->settled) {
        return;
    }
    check->settled = true;
    std::optional<std::string> refusal;
    if (check->unwritable) {
        refusal = "Import: " + *check->unwritable;
    } else if (const auto bound = kvtSessionBoundPassed(*check->measure)) {
        refusal = *bound == KvtSessionBound::bytes
                      ? copy().importOverSessionBytes(
                            check->measure->bytes, KvtSessionLimits::kMaxSessionBytes, check->what)
                      : copy().importOverSessionValues(check->measure->values,
                                                       KvtSessionLimits::kMaxValues, check->what);
    }
    std::function<void(bool)> decided = std::move(check->decided);
    if (refusal) {
        s_.course = std::move(check->courseBefore);
        s_.tracks = std::move(check->tracksBefore);
        s_.show.showTrackLine = check->showTrackLineBefore;
        changed();
        toastFailure(*refusal);
    }
    if (decided) {
        decided(!refusal);
    }
}

}  // namespace korvalt
