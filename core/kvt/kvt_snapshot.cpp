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

// The controls of `controls` on the map (`onMap`), or those known by their GPS position alone.
Json controlList(const std::vector<KvtControl>& controls, bool onMap) {
    Json out = Json::array();
    for (const KvtControl& control : controls) {
        if (control.pixel.has_value() == onMap) {
            out.push_back(control.toJson());
        }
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

Json KvtSnapshot::toJson(JsonLazyLists* lazy, const FixTextSink* fixText) const {
    const LayerManifest gate = layers.normalized();
    Json out = kvtjson::objectWithCapacity(43);
    out["kvtVersion"] = 2;
    out["scenarioPackVersion"] = 2;
    // Always UTC: a zone-less text would move when the file is read in another time zone.
    out["exportedAt"] = formatIsoUtc(exportedAt);
    if (session.sessionKind) {
        out["sessionKind"] = std::string(enumStoredName(*session.sessionKind));
    }
    out["layers"] = gate.toJson();
    if (mapFingerprint) {
        out["mapFingerprint"] = *mapFingerprint;
    }
    Json map = Json::object();
    if (gate.hasMap()) {
        map["imageFileName"] = kMapImageFileName;
    }
    map["imageWidthPx"] = session.imageWidthPx;
    map["imageHeightPx"] = session.imageHeightPx;
    out["map"] = std::move(map);
    // The course as the package format gives it: every control of its lists, here and in
    // "controls", stands on the map at its pixel. A control known by its GPS position alone
    // (brought without the map it was placed on, not yet placed on this one) is written apart,
    // under "gpsOnlyControls", which a reader of the format does not read, and never with a
    // pixel it was not given.
    const KvtDualCourse course = effectiveDualCourse();
    if (Json courseJson = course.toJson(); !courseJson.empty()) {
        out["course"] = std::move(courseJson);
    }
    if (!cognitive.isEmpty()) {
        out["cognitive"] = cognitive.toJson();
    }
    out["workMode"] =
        session.workMode ? Json(std::string(enumName(*session.workMode))) : Json(nullptr);
    out["distanceKm"] = session.distanceKm;
    out["playDurationSec"] = toSeconds(session.playDuration);
    out["gpsTrackFrozen"] = session.gpsTrackFrozen;
    out["gpsRecording"] = gpsRecording;
    if (start) {
        out["start"] = start->toJson();
    }
    if (finish) {
        out["finish"] = finish->toJson();
    }
    out["controls"] = controlList(controls, true);
    // The flat list holds them all, unless a package read without its map left only the GPS
    // side of the course.
    if (Json gpsOnly = controlList(controls.empty() ? course.gps.controls : controls, false);
        !gpsOnly.empty()) {
        out["gpsOnlyControls"] = std::move(gpsOnly);
    }
    Json modeJson = Json::object();
    for (const auto& [mode, data] : modes) {
        modeJson[std::string(enumName(mode))] = data.toJson(lazy);
    }
    out["modes"] = std::move(modeJson);
    // The lazy list's makers run while the text is written, after this returns: they hold the
    // list itself, wherever it lies.
    if (const std::vector<TrackPoint>* fixes = &this->fixes(); !fixes->empty()) {
        out["rawGpsPoints"] =
            lazy != nullptr
                ? lazy->add(
                      fixes->size(), [fixes](std::size_t i) { return (*fixes)[i].toJson(); },
                      [fixes](std::size_t i, JsonTextCount& count) {
                          return (*fixes)[i].countJsonText(count);
                      },
                      [fixes, fixText](std::size_t i, std::string& out) {
                          const std::size_t from = out.size();
                          if (!(*fixes)[i].appendJsonText(out)) {
                              return false;
                          }
                          if (fixText != nullptr && *fixText) {
                              (*fixText)(i, std::string_view(out).substr(from));
                          }
                          return true;
                      })
                : objectList(*fixes);
    }
    if (session.compassDeviation) {
        out["compassDeviation"] = session.compassDeviation->toJson();
    }
    if (session.fieldStage) {
        out["fieldStage"] = std::string(enumName(*session.fieldStage));
    }
    if (session.gpsT0) {
        out["gpsT0"] = formatIsoUtc(*session.gpsT0);
    }
    if (session.metricSeries) {
        out["metricSeries"] = session.metricSeries->toJson(lazy);
    }
    if (session.gpsShow) {
        out["gpsShow"] = gpsShowSelectionToJson(*session.gpsShow);
    }
    out["showTrackLine"] = session.showTrackLine;
    out["playTSec"] = session.playTSec;
    out["scattering"] = session.scattering;
    if (session.magneticNorthDeltaDeg) {
        out["magneticNorthDeltaDeg"] = *session.magneticNorthDeltaDeg;
    }
    if (!session.sfSwitchTimesUtc.empty()) {
        Json times = Json::array();
        for (const Instant t : session.sfSwitchTimesUtc) {
            times.push_back(formatIsoUtc(t));
        }
        out["sfSwitchTimesUtc"] = std::move(times);
    }
    if (!session.landmarks.empty()) {
        out["landmarks"] = objectList(session.landmarks);
    }
    if (!session.landmarkFindAttempts.empty()) {
        out["landmarkFindAttempts"] = objectList(session.landmarkFindAttempts);
    }
    if (session.landmarkHuntOrder) {
        out["landmarkHuntOrder"] = std::string(enumName(*session.landmarkHuntOrder));
    }
    if (session.scenario) {
        out["scenario"] = session.scenario->toJson();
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
    if (session.assignment) {
        out["assignment"] = session.assignment->toJson();
    }
    if (session.competitionId) {
        Json competition = Json::object();
        competition["competitionId"] = *session.competitionId;
        out["competition"] = std::move(competition);
    }
    if (gate.hasGeoref()) {
        if (session.georeferenceActiveSet && !session.georeferenceActiveSet->activeKeys.empty()) {
            out["georeference"] = session.georeferenceActiveSet->toJson();
        }
        if (!session.georefEvents.empty()) {
            out["georefEvents"] = objectList(session.georefEvents);
        }
        // Written as a negation so that a NaN rotation reaches the finiteness check below.
        if (!(std::abs(session.mapRotationDeg) <= kRotationEpsilonDeg) ||
            session.mapRotationPivot) {
            Json rotation = Json::object();
            rotation["deg"] = session.mapRotationDeg;
            if (session.mapRotationPivot) {
                rotation["pivot"] = session.mapRotationPivot->toJson();
            }
            out["mapRotation"] = std::move(rotation);
        }
        if (!session.gpsFitOverlay.isIdentity()) {
            out["gpsFitOverlay"] = session.gpsFitOverlay.toJson();
        }
    }
    if (gate.hasCourseMetrics() && !session.legComments.empty()) {
        Json comments = Json::object();
        for (const auto& [leg, text] : session.legComments) {
            comments[std::to_string(leg)] = text;
        }
        out["legComments"] = std::move(comments);
    }
    ensureFinite(out);
    return out;
}

void KvtSnapshot::writeJson(int indent, const JsonTextSink& sink, const JsonListsProgress& progress,
                            const FixTextSink& fixText) const {
    JsonLazyLists lazy;
    const Json shell = toJson(&lazy, &fixText);
    lazy.write(shell, indent, sink, progress);
}

std::string KvtSnapshot::jsonText(int indent) const {
    JsonLazyLists lazy;
    const Json shell = toJson(&lazy);
    return lazy.text(shell, indent);
}

}  // namespace korvalt
