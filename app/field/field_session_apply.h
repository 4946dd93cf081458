#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/field/session_save_writer.h"
#include "app/services/local_session_store.h"
#include "base/errors.h"
#include "base/seams/image_decoder.h"
#include "core/import/metric_series_bundle.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/models/mode_tracks.h"
#include "core/models/track_point.h"

namespace korvalt {

// An import refused after it was read, its refusal already shown to the user: whoever waits for
// the import tells nothing more.
class ImportRefusedError : public KorvaltError {
  public:
    using KorvaltError::KorvaltError;
};

// How a session is applied to the field screen.
struct FieldSessionApply {
    // The saved set the session and its track are switched in with, holding what was staged
    // beforehand (an import's map); none: a set of its own.
    std::shared_ptr<LocalSessionSwitch> saved{};
    // The writer's turn the apply runs in; none: it waits for a turn of its own.
    SaveTurn turn{};
    // The session's fixes and pixel tracks, taken out of the snapshot beforehand (which then
    // holds none): moved in, as copying a long track costs the window a long frame.
    std::optional<std::vector<TrackPoint>> rawGps{};
    std::optional<ModeTrackBag> modeTracks{};
    // A copy of the fixes made aside for the save that follows the apply, so that taking the
    // session for it need not copy them on the window's thread.
    std::optional<std::vector<TrackPoint>> fixesToSave{};
};

// The same number of fixes with the same ends: a copy taken earlier still stands for them.
bool fixesLookSame(const std::vector<TrackPoint>& a, const std::vector<TrackPoint>& b);

// Moves the fixes and the pixel tracks out of `snapshot` into `apply`, leaving none behind.
void takeTracksOut(KvtSnapshot& snapshot, FieldSessionApply& apply);

// A package read and its map decoded and staged, ready to be applied.
struct PreparedKvtImport {
    // The package's map; none keeps the map that is loaded (a package without one).
    std::optional<DecodedImage> map{};
    FieldSessionApply apply{};
};

// The session's long lists taken for a save a slice a turn, so that no turn copies them whole:
// the fixes, then the tracks, then the metric series.
struct FieldSessionListsCopy {
    // The session's revision when the copy began.
    std::uint64_t revision = 0;
    std::vector<TrackPoint> fixes;
    // The fixes are not copied: the snapshot reads the session's own where they are
    // (KvtSnapshot::fixesInPlace), for work behind the busy cover, which keeps every change
    // off the session until that work is done.
    bool fixesInPlace = false;
    ModeTrackBag modeTracks;
    std::optional<MetricSeriesBundle> metricSeries;
    // Everything is taken, not only the fixes.
    bool complete = false;
    bool started = false;
    // Steps of the busy cover's bar known to follow the copy (a package made of it), counted
    // from the first slice on: a bar that learnt of them only later would stand still for them.
    int stepsAfter = 0;
};

}  // namespace korvalt
