/*
 * Carries one judged find to a JSON object and back. Writing leaves out the empty optionals, so an
 * absent accuracy or residual is still absent after a round trip. Reading confirms the object
 * first, then demands both ids, the instant and the position, and lets the remaining values fall
 * back.
 */
#include "core/models/landmark_find_attempt.h"

#include "base/iso8601.h"
#include "core/models/track_point.h"

namespace korvalt {

Json LandmarkFindAttempt::toJson() const {
    Json j = Json::object();
    j["landmarkId"] = landmarkId;
    j["evaluatedLandmarkId"] = evaluatedLandmarkId;
    j["atUtc"] = formatIsoUtc(atUtc);
    j["stampGps"] = stampGps.toJson();
    j["trust"] = enumStoredName(trust);
    if (accuracyM) {
        j["accuracyM"] = *accuracyM;
    }
    if (residualM) {
        j["residualM"] = *residualM;
    }
    j["excessM"] = excessM;
    j["countedAsHit"] = countedAsHit;
    j["orderViolation"] = orderViolation;
    return j;
}

LandmarkFindAttempt LandmarkFindAttempt::fromJson(const Json& json, const LocalZone& zone) {
    json::requireObject(json, "a landmark find attempt");
    LandmarkFindAttempt a;
    a.landmarkId = json::requireTruncated<int>(json, "landmarkId");
    a.evaluatedLandmarkId = json::requireTruncated<int>(json, "evaluatedLandmarkId");
    a.atUtc = json::requireInstant(json, "atUtc", zone);
    a.stampGps = GpsPoint::fromJson(json::require(json, "stampGps"));
    // An absent key must be caught before the iterator is read. It and a name that matches no
    // level both end as an empty optional, so one fallback serves the two cases.
    const auto trust = json.find("trust");
    a.trust = (trust != json.end() ? gpsTrustLevelFromJson(*trust) : std::nullopt)
                  .value_or(GpsTrustLevel::lost);
    a.accuracyM = json::optionalDouble(json, "accuracyM");
    a.residualM = json::optionalDouble(json, "residualM");
    a.excessM = json::optionalDouble(json, "excessM").value_or(0.0);
    a.countedAsHit = json::optionalBool(json, "countedAsHit").value_or(false);
    a.orderViolation = json::optionalBool(json, "orderViolation").value_or(false);
    return a;
}

}  // namespace korvalt
