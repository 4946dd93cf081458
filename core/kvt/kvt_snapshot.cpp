#include "core/kvt/kvt_snapshot.h"

#include <cmath>

#include "base/iso8601.h"
#include "core/kvt/kvt_json_write.h"

namespace korvalt {

namespace {

// Image entry name inside a package; the snapshot names it whenever a map travels with it.
constexpr const char* kMapImageFileName = "map_image.jpg";

// Map rotations smaller than this are rounding noise of a view turned back to north.
constexpr double kRotationEpsilonDeg = 1e-12;

template <class T>
Json objectList(const std::vector<T>& items) {
    Json out = kvtjson::arrayWithCapacity(items.size());
    for (const T& item : items) {
        out.push_back(item.toJson());
    }
    return out;
}

}  // namespace

KvtDualCourse KvtSnapshot::effectiveDualCourse() const {
    if (!dualCourse.isEmpty()) {
        return dualCourse;
    }
    return KvtDualCourse::fromFlatV1(controls, finish, start);
}

bool KvtSnapshot::isGpsOnlyBag() const {
    return layers.hasGps() && !layers.hasPixel() && !layers.hasMap();
}

Json KvtSnapshot::toJson() const {
    const LayerManifest gate = layers.normalized();
    Json out = kvtjson::objectWithCapacity(43);
    out["kvtVersion"] = 2;
    out["scenarioPackVersion"] = 2;
    // Always UTC: a zone-less text would move when the file is read in another time zone.
    out["exportedAt"] = formatIsoUtc(exportedAt);
    if (sessionKind) {
        out["sessionKind"] = std::string(enumStoredName(*sessionKind));
    }
    out["layers"] = gate.toJson();
    if (mapFingerprint) {
        out["mapFingerprint"] = *mapFingerprint;
    }
    Json map = Json::object();
    if (gate.hasMap()) {
        map["imageFileName"] = kMapImageFileName;
    }
    map["imageWidthPx"] = imageWidthPx;
    map["imageHeightPx"] = imageHeightPx;
    out["map"] = std::move(map);
    if (const KvtDualCourse course = effectiveDualCourse(); !course.isEmpty()) {
        out["course"] = course.toJson();
    }
    if (!cognitive.isEmpty()) {
        out["cognitive"] = cognitive.toJson();
    }
    out["workMode"] = workMode ? Json(std::string(enumName(*workMode))) : Json(nullptr);
    out["distanceKm"] = distanceKm;
    out["playDurationSec"] = toSeconds(playDuration);
    out["gpsTrackFrozen"] = gpsTrackFrozen;
    out["gpsRecording"] = gpsRecording;
    if (start) {
        out["start"] = start->toJson();
    }
    if (finish) {
        out["finish"] = finish->toJson();
    }
    out["controls"] = objectList(controls);
    Json modeJson = Json::object();
    for (const auto& [mode, data] : modes) {
        modeJson[std::string(enumName(mode))] = data.toJson();
    }
    out["modes"] = std::move(modeJson);
    if (!rawGpsPoints.empty()) {
        out["rawGpsPoints"] = objectList(rawGpsPoints);
    }
    if (compassDeviation) {
        out["compassDeviation"] = compassDeviation->toJson();
    }
    if (fieldStage) {
        out["fieldStage"] = std::string(enumName(*fieldStage));
    }
    if (gpsT0) {
        out["gpsT0"] = formatIsoUtc(*gpsT0);
    }
    if (metricSeries) {
        out["metricSeries"] = metricSeries->toJson();
    }
    if (gpsShow) {
        out["gpsShow"] = gpsShowSelectionToJson(*gpsShow);
    }
    out["showTrackLine"] = showTrackLine;
    out["playTSec"] = playTSec;
    out["scattering"] = scattering;
    if (magneticNorthDeltaDeg) {
        out["magneticNorthDeltaDeg"] = *magneticNorthDeltaDeg;
    }
    if (!sfSwitchTimesUtc.empty()) {
        Json times = Json::array();
        for (const Instant t : sfSwitchTimesUtc) {
            times.push_back(formatIsoUtc(t));
        }
        out["sfSwitchTimesUtc"] = std::move(times);
    }
    if (!landmarks.empty()) {
        out["landmarks"] = objectList(landmarks);
    }
    if (!landmarkFindAttempts.empty()) {
        out["landmarkFindAttempts"] = objectList(landmarkFindAttempts);
    }
    if (landmarkHuntOrder) {
        out["landmarkHuntOrder"] = std::string(enumName(*landmarkHuntOrder));
    }
    if (scenario) {
        out["scenario"] = scenario->toJson();
    } else {
        if (scenarioId) {
            out["scenarioId"] = *scenarioId;
        }
        if (scenarioHandoffTarget) {
            out["scenarioHandoffTarget"] = *scenarioHandoffTarget;
        }
    }
    if (osId) {
        out["osId"] = *osId;
    }
    if (assignment) {
        out["assignment"] = assignment->toJson();
    }
    if (competitionId) {
        Json competition = Json::object();
        competition["competitionId"] = *competitionId;
        out["competition"] = std::move(competition);
    }
    if (gate.hasGeoref()) {
        if (georeferenceActiveSet && !georeferenceActiveSet->activeKeys.empty()) {
            out["georeference"] = georeferenceActiveSet->toJson();
        }
        if (!georefEvents.empty()) {
            out["georefEvents"] = objectList(georefEvents);
        }
        // Written as a negation so that a NaN rotation reaches the finiteness check below.
        if (!(std::abs(mapRotationDeg) <= kRotationEpsilonDeg) || mapRotationPivot) {
            Json rotation = Json::object();
            rotation["deg"] = mapRotationDeg;
            if (mapRotationPivot) {
                rotation["pivot"] = mapRotationPivot->toJson();
            }
            out["mapRotation"] = std::move(rotation);
        }
        if (!gpsFitOverlay.isIdentity()) {
            out["gpsFitOverlay"] = gpsFitOverlay.toJson();
        }
    }
    if (gate.hasCourseMetrics() && !legComments.empty()) {
        Json comments = Json::object();
        for (const auto& [leg, text] : legComments) {
            comments[std::to_string(leg)] = text;
        }
        out["legComments"] = std::move(comments);
    }
    ensureFinite(out);
    return out;
}

}  // namespace korvalt
