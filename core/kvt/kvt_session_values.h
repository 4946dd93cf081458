#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "core/geo/georeference_active_set.h"
#include "core/geo/gps_fit_overlay.h"
#include "core/geo/gps_show_selection.h"
#include "core/geo/pixel.h"
#include "core/import/metric_series_bundle.h"
#include "core/kvt/kvt_assignment_provenance.h"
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

// The values of a field session that a snapshot keeps as they are: the field screen hands them
// to `KvtSnapshot::capture` and takes them back from `KvtSnapshot::session` when it restores a
// session. The course, its timing and the pixel tracks travel through the working objects
// instead (kvt_snapshot_capture.h).
//
// Build it with designated initialisers; every field must be named (an optional one may be given
// as std::nullopt), and the build's -Wmissing-field-initializers turns a forgotten one into an
// error, so a new field cannot be silently left out by a caller.
struct KvtSessionValues {
    // Size of the map image; 0 x 0 when there is none.
    int imageWidthPx;
    int imageHeightPx;
    std::optional<WorkMode> workMode;
    double distanceKm;
    Duration playDuration;
    bool gpsTrackFrozen;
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
    std::optional<KvtScenarioBlock> scenario;
    std::optional<KvtAssignmentProvenance> assignment;
    // Written as "competition": {"competitionId"}.
    std::optional<std::string> competitionId;
    // Written as "georeference".
    std::optional<GeoreferenceActiveSet> georeferenceActiveSet;
    std::vector<GeorefChangeEvent> georefEvents;
    // Rotation of the map view; both written under "mapRotation".
    double mapRotationDeg;
    std::optional<Pixel> mapRotationPivot;
    GpsFitOverlay gpsFitOverlay;
    // Comment per leg index.
    std::map<int, std::string> legComments;
    std::optional<SessionKind> sessionKind;
};

}  // namespace korvalt
