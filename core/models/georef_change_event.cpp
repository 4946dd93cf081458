/*
 * Builds, stores and reads the record of a georeference change, and decides whether a change
 * deserves one. The builder combines the offered anchors, the fit and the plan into counts, worst
 * accuracies and worst residuals. The decision compares the sets and transforms before and after,
 * and does not need a built event. Values that are absent are left out of the JSON and read back
 * as absent.
 */
#include "core/models/georef_change_event.h"

#include <cmath>
#include <set>

#include "base/iso8601.h"
#include "core/geo/haversine.h"

namespace korvalt {

namespace {

void putOptional(Json& j, const char* key, const std::optional<double>& value) {
    if (value) {
        j[key] = *value;
    }
}

}  // namespace

Json GeorefChangeEvent::toJson() const {
    Json j = Json::object();
    j["atUtc"] = formatIsoUtc(atUtc);
    if (reason) {
        j["reason"] = *reason;
    }
    if (method) {
        j["method"] = enumStoredName(*method);
    }
    // An empty list is left out; the reader gives an empty list for a missing key, so nothing is
    // lost.
    if (!activeKeys.empty()) {
        j["activeKeys"] = activeKeys;
    }
    j["totalAnchors"] = totalAnchors;
    j["transformAnchors"] = transformAnchors;
    j["landmarkCount"] = landmarkCount;
    j["hasStart"] = hasStart;
    j["hasFinish"] = hasFinish;
    putOptional(j, "maxAccuracyAllM", maxAccuracyAllM);
    putOptional(j, "maxAccuracyTransformM", maxAccuracyTransformM);
    putOptional(j, "maxResidualAllM", maxResidualAllM);
    putOptional(j, "maxResidualTransformM", maxResidualTransformM);
    putOptional(j, "medianResidualM", medianResidualM);
    return j;
}

GeorefChangeEvent GeorefChangeEvent::fromJson(const Json& json, const LocalZone& zone) {
    json::requireObject(json, "a georeference change event");
    GeorefChangeEvent e;
    e.atUtc = json::requireInstant(json, "atUtc", zone);
    e.reason = json::optionalString(json, "reason");
    if (const auto method = json::optionalString(json, "method")) {
        // A name that is not recognised leaves the method empty, so writing the event again drops
        // the key.
        e.method = enumFromStoredName<GeoreferenceMethod>(*method);
    }
    if (const Json* keys = json::optionalArray(json, "activeKeys")) {
        for (const Json& key : *keys) {
            if (!key.is_string()) {
                // The number of keys read so far is also the index of the faulty element: for
                // ["S", 5] it is 1.
                json::throwElementTypeError(json, "activeKeys", e.activeKeys.size(), "text");
            }
            e.activeKeys.push_back(key.get<std::string>());
        }
    }
    e.totalAnchors = json::optionalTruncated<int>(json, "totalAnchors").value_or(0);
    e.transformAnchors = json::optionalTruncated<int>(json, "transformAnchors").value_or(0);
    e.landmarkCount = json::optionalTruncated<int>(json, "landmarkCount").value_or(0);
    e.hasStart = json::optionalBool(json, "hasStart").value_or(false);
    e.hasFinish = json::optionalBool(json, "hasFinish").value_or(false);
    e.maxAccuracyAllM = json::optionalDouble(json, "maxAccuracyAllM");
    e.maxAccuracyTransformM = json::optionalDouble(json, "maxAccuracyTransformM");
    e.maxResidualAllM = json::optionalDouble(json, "maxResidualAllM");
    e.maxResidualTransformM = json::optionalDouble(json, "maxResidualTransformM");
    e.medianResidualM = json::optionalDouble(json, "medianResidualM");
    return e;
}

namespace {

// A running maximum that a NaN neither starts nor replaces: the event is written to JSON,
// which cannot hold one.
void raiseTo(std::optional<double>& maximum, double value) {
    // Were a NaN stored first, it would stay for good, because no number compares greater than it.
    if (std::isnan(value)) {
        return;
    }
    if (!maximum || value > *maximum) {
        maximum = value;
    }
}

}  // namespace

GeorefChangeEvent buildGeorefChangeEvent(Instant atUtc,
                                         std::span<const GeoreferenceAnchorRef> anchors,
                                         const GeoreferenceFitResult& fit,
                                         const GeoreferencePlan& plan) {
    // The keys the fit reports take precedence; the plan's active keys stand in when it reports
    // none.
    const auto& sourceKeys = fit.keys.empty() ? plan.activeSet.activeKeys : fit.keys;
    // The set drops repeated keys, so "S", "F", "S" count as two transform anchors further down.
    const std::set<std::string, std::less<>> transformKeys(sourceKeys.begin(), sourceKeys.end());

    GeorefChangeEvent e;
    e.atUtc = atUtc;
    for (const auto& a : anchors) {
        ++e.totalAnchors;
        // Landmark keys are "L" followed by the id, as LandmarkAnchor::key makes them, so "L12"
        // counts here while "S" and "F" set the flags below.
        if (a.key.starts_with("L")) {
            ++e.landmarkCount;
        }
        e.hasStart = e.hasStart || a.key == "S";
        e.hasFinish = e.hasFinish || a.key == "F";
    }
    for (const auto& a : anchors) {
        const bool inTransform = transformKeys.contains(a.key);
        // Accuracy and residual are handled separately: an anchor without an accuracy still
        // contributes its residual, and one with an accuracy counts even when the fit has no
        // transform.
        if (a.accuracyM) {
            raiseTo(e.maxAccuracyAllM, *a.accuracyM);
            if (inTransform) {
                raiseTo(e.maxAccuracyTransformM, *a.accuracyM);
            }
        }
        if (fit.transform) {
            // The residual is the distance between the anchor's own position and the place where
            // the transform puts its pixel.
            const double r = haversineM(a.gps, fit.transform->pixelToGps(a.pixel));
            raiseTo(e.maxResidualAllM, r);
            if (inTransform) {
                raiseTo(e.maxResidualTransformM, r);
            }
        }
    }
    // Counted from the keys rather than from the anchors matched above, so a key with no anchor in
    // the list still counts.
    e.transformAnchors = static_cast<int>(transformKeys.size());
    e.reason = plan.statusHint;
    if (fit.transform) {
        e.method = fit.method;
    }
    e.activeKeys = plan.activeSet.activeKeys;
    e.medianResidualM = fit.medianResidualM;
    return e;
}

bool georefChangeEventWarranted(const std::optional<GeoreferenceActiveSet>& newSet,
                                const std::optional<SimilarityTransform>& newTransform,
                                const std::optional<GeoreferenceActiveSet>& previousSet,
                                const std::optional<SimilarityTransform>& previousTransform) {
    // With no transform on either side nothing usable changed, even if the active keys did.
    if (!newTransform && !previousTransform) {
        return false;
    }
    if (newTransform.has_value() != previousTransform.has_value()) {
        return true;
    }
    // From here both transforms exist. A missing set is compared as one without keys.
    static const std::vector<std::string> noKeys;
    const auto& before = previousSet ? previousSet->activeKeys : noKeys;
    const auto& after = newSet ? newSet->activeKeys : noKeys;
    // The order matters: going from "S", "F" to "F", "S" is a change.
    if (before != after) {
        return true;
    }
    // A missing set has no method, so it differs here from a present set with no keys, which the
    // key comparison treats as equal.
    const auto methodOf = [](const std::optional<GeoreferenceActiveSet>& set) {
        return set ? std::optional(set->method) : std::nullopt;
    };
    return methodOf(previousSet) != methodOf(newSet);
}

}  // namespace korvalt
