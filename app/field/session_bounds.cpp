// An import held to the bounds of one session: what it makes is measured as the session's text
// would be written, and an import beyond them is undone, so that the program never accepts a
// session that Export (and the package reader of every peer) would refuse.

#include <utility>

#include "app/field/field_controller.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/kvt_session_measure.h"

namespace korvalt {

bool FieldController::applyWithinSessionBounds(const std::function<void()>& apply) {
    // What the import may change, put back whole when it is refused: the track on the map, the
    // course seeded from it and its length.
    FieldSession::Course courseBefore = s_.course;
    FieldSession::Tracks tracksBefore = s_.tracks;
    const bool showTrackLineBefore = s_.show.showTrackLine;
    apply();
    std::optional<std::string> refusal;
    try {
        // Counted as it would be written, never held: a session this size is tens of megabytes
        // of text.
        const KvtSessionMeasure measure = measureKvtSessionText(captureKvtSnapshot());
        if (const auto bound = kvtSessionBoundPassed(measure)) {
            refusal =
                *bound == KvtSessionBound::bytes
                    ? copy().importOverSessionBytes(measure.bytes,
                                                    KvtSessionLimits::kMaxSessionBytes)
                    : copy().importOverSessionValues(measure.values, KvtSessionLimits::kMaxValues);
        }
    } catch (const std::exception& e) {
        // A number the text cannot carry: no save could write the session either.
        refusal = std::string("Import: ") + e.what();
    }
    if (!refusal) {
        return true;
    }
    s_.course = std::move(courseBefore);
    s_.tracks = std::move(tracksBefore);
    s_.show.showTrackLine = showTrackLineBefore;
    changed();
    toastFailure(*refusal);
    return false;
}

}  // namespace korvalt
