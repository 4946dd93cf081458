// The files whose writing the field screen tells the user of (an export, the memorial files, the
// Show and Play pages, the autosave's package queued for upload): told once the disk has them, as
// a save is.

#include <memory>
#include <utility>

#include "app/field/field_controller.h"
#include "base/flush_line.h"

namespace korvalt {

void FieldController::writeToldFile(std::optional<BusyWork> cover,
                                    const std::function<void(const WriteDone&)>& commit,
                                    std::function<void(const SaveOutcome&)> heard) {
    const std::size_t onTheLine = writer_.writesOnTheLine();
    // The outcome is heard as a save's is: from the flush line, on the window's thread, or at the
    // screen's end when that comes first. A screen gone by then tells nobody: a refusal is told
    // on the screen shown, as one nobody hears of.
    writer_.commitHeard(commit, [alive = std::weak_ptr<bool>(alive_),
                                 heard = std::move(heard)](const SaveOutcome& outcome) {
        const std::shared_ptr<bool> screen = alive.lock();
        if (screen && *screen) {
            heard(outcome);
        } else if (!outcome.ok()) {
            reportFlushLineFailure(WriteFailure{*outcome.failure, outcome.code});
        }
    });
    if (cover && writer_.writesOnTheLine() > onTheLine) {
        // The user waits for the file under the cover, which says so while the window goes on
        // painting; the cover goes once the line has got past the write, whose word, posted
        // before, has been heard by then. Exit through the cover waits for it too.
        ports_.runAsideAs(
            *cover, [] { waitForFileWrites(); }, [] {});
    }
}

QueueHearing FieldController::autosaveQueueHearing() {
    // Called when the server has answered, which may be after the screen has gone.
    return [this, alive = std::weak_ptr<bool>(alive_)](const QueueWriteCommit& commit,
                                                       QueueWriteHeard heard) {
        const std::shared_ptr<bool> screen = alive.lock();
        if (!screen || !*screen) {
            LkAutosaveService::commitUnheard(commit, std::move(heard));
            return;
        }
        // The writer tells every outcome once: from the line, or at the screen's end, which
        // ends the log after it; the answer then comes once the screen has gone, to mark the
        // log as it was ended.
        writer_.commitHeard(commit, [alive, &later = services_.runHttp,
                                     heard = std::move(heard)](const SaveOutcome& outcome) {
            const std::optional<WriteFailure> failure =
                outcome.ok() ? std::nullopt
                             : std::optional(WriteFailure{*outcome.failure, outcome.code});
            const std::shared_ptr<bool> screen = alive.lock();
            if (screen && *screen) {
                heard(failure);
            } else {
                later.post([heard, failure] { heard(failure); });
            }
        });
    };
}

bool FieldController::tellAutosaveNotQueued(const LkAutosaveResult& result) {
    if (!result.notQueued) {
        return false;
    }
    toastFailure(copy().autosaveNotQueued(result.notQueued->what, result.notQueued->code));
    return true;
}

}  // namespace korvalt
