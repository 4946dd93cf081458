#pragma once

#include <chrono>
#include <optional>

#include "core/kvt/kvt_session_values.h"
#include "core/kvt/kvt_snapshot.h"

// Starting points for tests and benchmarks that build a session snapshot field by field: every
// field named once here, so that a test only assigns what it is about and a new field of the
// record is added in one place.

namespace korvalt::testing {

// Session values with nothing in them: no map image, no work mode, a 5 km course replayed in
// 60 s, every flag false, every list empty and no rotation.
inline KvtSessionValues bareSessionValues() {
    using namespace std::chrono_literals;
    return KvtSessionValues{
        .imageWidthPx = 0,
        .imageHeightPx = 0,
        .workMode = std::nullopt,
        .distanceKm = 5.0,
        .playDuration = 60s,
        .gpsTrackFrozen = false,
        .rawGpsPoints = {},
        .compassDeviation = std::nullopt,
        .fieldStage = std::nullopt,
        .gpsT0 = std::nullopt,
        .metricSeries = std::nullopt,
        .gpsShow = std::nullopt,
        .showTrackLine = false,
        .playTSec = 0.0,
        .scattering = false,
        .magneticNorthDeltaDeg = std::nullopt,
        .sfSwitchTimesUtc = {},
        .landmarks = {},
        .landmarkFindAttempts = {},
        .landmarkHuntOrder = std::nullopt,
        .scenario = std::nullopt,
        .assignment = std::nullopt,
        .competitionId = std::nullopt,
        .georeferenceActiveSet = std::nullopt,
        .georefEvents = {},
        .mapRotationDeg = 0.0,
        .mapRotationPivot = std::nullopt,
        .gpsFitOverlay = {},
        .legComments = {},
        .sessionKind = std::nullopt,
    };
}

// A snapshot made at `exportedAt` with nothing in it but what every snapshot needs: the bare
// session values, no course, no mode entries, all six layers and no cognitive results.
inline KvtSnapshot bareKvtSnapshot(Instant exportedAt) {
    return KvtSnapshot{
        .session = bareSessionValues(),
        .gpsRecording = false,
        .start = std::nullopt,
        .finish = std::nullopt,
        .controls = {},
        .dualCourse = {},
        .modes = {},
        .scenarioId = std::nullopt,
        .scenarioHandoffTarget = std::nullopt,
        .osId = std::nullopt,
        .layers = LayerManifest::allLayers(),
        .mapFingerprint = std::nullopt,
        .cognitive = {},
        .exportedAt = exportedAt,
    };
}

}  // namespace korvalt::testing
