#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/insertion_ordered_map.h"
#include "base/json.h"
#include "base/json_lazy_lists.h"
#include "base/local_zone.h"
#include "base/seams/clock.h"
#include "base/time.h"
#include "core/kvt/kvt_cognitive_block.h"
#include "core/kvt/kvt_dual_course.h"
#include "core/kvt/kvt_entity.h"
#include "core/kvt/kvt_mode_data.h"
#include "core/kvt/kvt_session_values.h"
#include "core/kvt/layer_manifest.h"
#include "core/models/work_mode.h"

namespace korvalt {

struct KvtSnapshotLists;

class AnalysisCourse;
class CourseState;
class ModeParamsBag;
class ModeTrackBag;

// Course timing and pixel track per work mode, in the order the entries were made.
using KvtModes = InsertionOrderedMap<WorkMode, KvtModeData>;

// The complete saved state of one field session: the local autosave and the heart of a package.
//
// Build it with designated initialisers. The fields without a default must all be named (an
// optional one may be given as std::nullopt); the build's -Wmissing-field-initializers turns a
// forgotten one into an error, so a new field cannot be silently left out by a caller.
struct KvtSnapshot {
    // The text of fix `index` of the session, as the session's text holds it.
    using FixTextSink = std::function<void(std::size_t index, std::string_view text)>;

    // Everything the session gives as it is, from the map size to the session kind.
    KvtSessionValues session;
    bool gpsRecording;
    // The course in its flat form, as the first format stored it.
    std::optional<KvtEntity> start;
    std::optional<KvtEntity> finish;
    std::vector<KvtControl> controls;
    // The course with a GPS side and a pixel side; written under "course".
    KvtDualCourse dualCourse;
    KvtModes modes;
    // Scenario fields of first-format files, kept for the field screen to translate; new
    // snapshots carry `session.scenario` instead.
    std::optional<std::string> scenarioId;
    std::optional<std::string> scenarioHandoffTarget;
    // Operating system of the writer.
    std::optional<std::string> osId;
    LayerManifest layers;
    // Identifier of the map image, carried through unchanged.
    std::optional<std::string> mapFingerprint = std::nullopt;
    KvtCognitiveBlock cognitive;
    // When the snapshot was made; the caller reads it from its clock, so tests can pin it.
    Instant exportedAt;
    // The fixes read where their owner keeps them, in place of `session.rawGpsPoints` (then
    // empty): a long track measured or written on another thread while nothing changes it, so
    // that it is not copied for that. The owner keeps them, unchanged, for as long as this
    // snapshot is used.
    const std::vector<TrackPoint>* fixesInPlace = nullptr;

    // The fixes the session's text holds ("rawGpsPoints"): `*fixesInPlace` when set, else
    // `session.rawGpsPoints`.
    const std::vector<TrackPoint>& fixes() const {
        return fixesInPlace != nullptr ? *fixesInPlace : session.rawGpsPoints;
    }

    // `dualCourse`, or the course built from the flat marks when it is empty.
    KvtDualCourse effectiveDualCourse() const;
    // GPS data without a map or pixel content: a package to be opened without its map.
    bool isGpsOnlyBag() const;

    // The stored JSON, gated by the normalised layer set. Throws JsonValueError naming the key
    // when a number is NaN or infinite: JSON cannot carry it, and writing null in its place
    // would leave a file that no longer reads. With `lazy`, the long lists (the fixes, the pixel
    // tracks' points, the metric series) are lists of it, made from this snapshot as they are
    // written (JsonLazyLists::write), and their numbers are checked then.
    // `fixText`, with `lazy`, hears each fix's text as the lazy write on one line makes it.
    Json toJson(JsonLazyLists* lazy = nullptr, const FixTextSink* fixText = nullptr) const;
    // The text of toJson() with `indent` (dumpJson; below 0 one line, as dumpJsonLine), written
    // a piece at a time to `sink` without holding the long lists as JSON values. Throws what
    // toJson() throws, part of the text having gone to the sink. `progress` hears how many of
    // the long lists' elements have been written with each piece. On one line, `fixText` hears
    // the text of each fix ("rawGpsPoints") as it is written, in order, so that a writer of the
    // same text elsewhere (the current track's lines) need not make it again; a fix whose text
    // cannot be written is refused before it is told.
    void writeJson(int indent, const JsonTextSink& sink, const JsonListsProgress& progress = {},
                   const FixTextSink& fixText = {}) const;
    std::string jsonText(int indent) const;
    // Reads current and first-format files. A zone-less instant is wall-clock time in `zone`.
    // Throws TypeError for a missing "exportedAt" or a mistyped key that is read strictly (named
    // by its path in the session, "start.gps.lat"), and FormatError for an unreadable instant;
    // never returns a partly read snapshot.
    // With `lists`, the long lists that parseKvtSnapshotJson took out of `json` while parsing
    // it are moved in where `json` holds them empty.
    static KvtSnapshot fromJson(const Json& json, const LocalZone& zone = systemLocalZone(),
                                KvtSnapshotLists* lists = nullptr);

    // The whole session (kvt/kvt_snapshot_capture.h): the course, its timing and pixel tracks
    // from the working objects, `session` as it is, the layers inferred, made at the clock's now.
    // The tracks' points are moved out of `modeTracks`.
    static KvtSnapshot capture(const CourseState& course, const AnalysisCourse& analysisCourse,
                               const ModeParamsBag& modeParams, ModeTrackBag modeTracks,
                               KvtSessionValues session, const Clock& clock);
    // Writes the course, its timing per work mode and the pixel tracks back into the working
    // objects; a mode the snapshot does not hold is left as it is.
    void applyTo(AnalysisCourse& analysisCourse, CourseState& course, ModeParamsBag& modeParams,
                 ModeTrackBag& modeTracks) const;
};

}  // namespace korvalt
