#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/kvt/kvt_snapshot.h"
#include "core/models/analysis_models.h"
#include "core/models/course_params.h"
#include "core/models/course_state.h"
#include "core/models/mode_tracks.h"

namespace korvalt {

// The session values a snapshot takes as they are, beside the working objects of the course.
// Build it with designated initialisers; every field must be named (an optional one may be
// given as std::nullopt), so a new field cannot be forgotten by a caller.
struct KvtSessionValues {
    std::optional<WorkMode> workMode;
    double distanceKm;
    Duration playDuration;
    bool gpsTrackFrozen;
    std::vector<TrackPoint> rawGpsPoints;
    std::optional<CompassDeviationLog> compassDeviation;
    std::optional<FieldStage> fieldStage;
    std::optional<Instant> gpsT0;
    std::optional<MetricSeriesBundle> metricSeries;
    std::optional<GpsShowSelection> gpsShow;
    bool showTrackLine;
    double playTSec;
    bool scattering;
    std::optional<double> magneticNorthDeltaDeg;
    std::vector<Instant> sfSwitchTimesUtc;
    std::vector<LandmarkAnchor> landmarks;
    std::vector<LandmarkFindAttempt> landmarkFindAttempts;
    std::optional<LandmarkHuntOrder> landmarkHuntOrder;
    std::optional<KvtScenarioBlock> scenario;
    std::optional<KvtAssignmentProvenance> assignment;
    std::optional<std::string> competitionId;
    std::optional<GeoreferenceActiveSet> georeferenceActiveSet;
    std::vector<GeorefChangeEvent> georefEvents;
    double mapRotationDeg;
    std::optional<Pixel> mapRotationPivot;
    GpsFitOverlay gpsFitOverlay;
    std::map<int, std::string> legComments;
    std::optional<SessionKind> sessionKind;
    int imageWidthPx;
    int imageHeightPx;
};

}  // namespace korvalt
