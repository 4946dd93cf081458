#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/insertion_ordered_map.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "base/seams/clock.h"
#include "base/time.h"
#include "core/geo/georeference_active_set.h"
#include "core/geo/gps_fit_overlay.h"
#include "core/geo/gps_show_selection.h"
#include "core/geo/pixel.h"
#include "core/import/metric_series_bundle.h"
#include "core/kvt/kvt_assignment_provenance.h"
#include "core/kvt/kvt_cognitive_block.h"
#include "core/kvt/kvt_dual_course.h"
#include "core/kvt/kvt_entity.h"
#include "core/kvt/kvt_mode_data.h"
#include "core/kvt/layer_manifest.h"
#include "core/kvt/session_kind.h"
#include "core/models/compass_deviation.h"
#include "core/models/field_stage.h"
#include "core/models/georef_change_event.h"
#include "core/models/kvt_scenario_block.h"
#include "core/models/landmark_anchor.h"
#include "core/models/landmark_find_attempt.h"
#include "core/models/landmark_hunt_order.h"
#include "core/models/track_point.h"
#include "core/models/work_mode.h"

namespace korvalt {

class AnalysisCourse;
class CourseState;
class ModeParamsBag;
class ModeTrackBag;
struct KvtSessionValues;

// Course timing and pixel track per work mode, in the order the entries were made.
using KvtModes = InsertionOrderedMap<WorkMode, KvtModeData>;

// The complete saved state of one field session: the local autosave and the heart of a package.
//
// Build it with designated initialisers. The fields without a default must all be named (an
// optional one may be given as std::nullopt); the build's -Wmissing-field-initializers turns a
// forgotten one into an error, so a new field cannot be silently left out by a caller.
struct KvtSnapshot {
    // Size of the map image; 0 x 0 when there is none.
    int imageWidthPx;
    int imageHeightPx;
    std::optional<WorkMode> workMode;
    double distanceKm;
    Duration playDuration;
    bool gpsTrackFrozen;
    bool gpsRecording;
    // The course in its flat form, as the first format stored it.
    std::optional<KvtEntity> start;
    std::optional<KvtEntity> finish;
    std::vector<KvtControl> controls;
    // The course with a GPS side and a pixel side; written under "course".
    KvtDualCourse dualCourse;
    KvtModes modes;
    // The current GPS track.
    std::vector<TrackPoint> rawGpsPoints;
    std::optional<CompassDeviationLog> compassDeviation;
    std::optional<FieldStage> fieldStage;
    // Time origin of the GPS track.
    std::optional<Instant> gpsT0;
    std::optional<MetricSeriesBundle> metricSeries;
    std::optional<GpsShowSelection> gpsShow;
    bool showTrackLine;
    // Replay position in seconds.
    double playTSec;
    // Every athlete runs the controls in an order of their own.
    bool scattering;
    // Compass heading minus the north of the georeferenced map, when measured.
    std::optional<double> magneticNorthDeltaDeg;
    // Start, finish and control-binding stamps made in GPS mode.
    std::vector<Instant> sfSwitchTimesUtc;
    std::vector<LandmarkAnchor> landmarks;
    std::vector<LandmarkFindAttempt> landmarkFindAttempts;
    std::optional<LandmarkHuntOrder> landmarkHuntOrder;
    // Scenario fields of first-format files, kept for the field screen to translate; new
    // snapshots carry `scenario` instead.
    std::optional<std::string> scenarioId;
    std::optional<std::string> scenarioHandoffTarget;
    std::optional<KvtScenarioBlock> scenario;
    // Operating system of the writer.
    std::optional<std::string> osId;
    std::optional<KvtAssignmentProvenance> assignment;
    // Written as "competition": {"competitionId"}.
    std::optional<std::string> competitionId;
    // Written as "georeference".
    std::optional<GeoreferenceActiveSet> georeferenceActiveSet = std::nullopt;
    std::vector<GeorefChangeEvent> georefEvents = {};
    // Rotation of the map view; both written under "mapRotation".
    double mapRotationDeg = 0.0;
    std::optional<Pixel> mapRotationPivot = std::nullopt;
    GpsFitOverlay gpsFitOverlay = {};
    // Comment per leg index.
    std::map<int, std::string> legComments = {};
    std::optional<SessionKind> sessionKind;
    LayerManifest layers;
    // Identifier of the map image, carried through unchanged.
    std::optional<std::string> mapFingerprint = std::nullopt;
    KvtCognitiveBlock cognitive;
    Instant exportedAt = SystemClock{}.nowUtc();

    // `dualCourse`, or the course built from the flat marks when it is empty.
    KvtDualCourse effectiveDualCourse() const;
    // GPS data without a map or pixel content: a package to be opened without its map.
    bool isGpsOnlyBag() const;

    // The stored JSON, gated by the normalised layer set. Throws JsonValueError naming the key
    // when a number is NaN or infinite: JSON cannot carry it, and writing null in its place
    // would leave a file that no longer reads.
    Json toJson() const;
    // Reads current and first-format files. A zone-less instant is wall-clock time in `zone`.
    // Throws TypeError for a missing "exportedAt" or a mistyped key that is read strictly, and
    // FormatError for an unreadable instant; never returns a partly read snapshot.
    static KvtSnapshot fromJson(const Json& json, const LocalZone& zone = systemLocalZone());

    // The whole session (kvt/kvt_snapshot_capture.h): the course, its timing and pixel tracks
    // from the working objects, the rest from `session`, the layers inferred, made now.
    static KvtSnapshot capture(const CourseState& course, const AnalysisCourse& analysisCourse,
                               const ModeParamsBag& modeParams, const ModeTrackBag& modeTracks,
                               const KvtSessionValues& session, const Clock& clock);
    // Writes the course, its timing per work mode and the pixel tracks back into the working
    // objects; a mode the snapshot does not hold is left as it is.
    void applyTo(AnalysisCourse& analysisCourse, CourseState& course, ModeParamsBag& modeParams,
                 ModeTrackBag& modeTracks) const;
};

}  // namespace korvalt
