#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/local_zone.h"
#include "base/time.h"
#include "core/geo/georeference_active_set.h"

namespace korvalt {

// One recorded change of the georeference: when, why, which anchors the transform rests on and
// how good the anchors were.
struct GeorefChangeEvent {
    Instant atUtc{};
    // The plan's status hint.
    std::optional<std::string> reason;
    // The method that produced the transform; none without a transform.
    std::optional<GeoreferenceMethod> method;
    std::vector<std::string> activeKeys;
    int totalAnchors = 0;
    // Distinct keys the transform rests on.
    int transformAnchors = 0;
    int landmarkCount = 0;
    bool hasStart = false;
    bool hasFinish = false;
    std::optional<double> maxAccuracyAllM;
    std::optional<double> maxAccuracyTransformM;
    std::optional<double> maxResidualAllM;
    std::optional<double> maxResidualTransformM;
    std::optional<double> medianResidualM;

    bool operator==(const GeorefChangeEvent&) const = default;

    Json toJson() const;
    // TypeError for a missing "atUtc" and for mistyped values (counts outside int included);
    // FormatError for an unreadable "atUtc". An unknown method name reads as none.
    static GeorefChangeEvent fromJson(const Json& json, const LocalZone& zone = systemLocalZone());
};

// The event for a fit just made from `anchors` (all anchors offered) and `plan`.
GeorefChangeEvent buildGeorefChangeEvent(Instant atUtc,
                                         std::span<const GeoreferenceAnchorRef> anchors,
                                         const GeoreferenceFitResult& fit,
                                         const GeoreferencePlan& plan);

// Whether a change deserves an event: a transform appeared or went away, or the active keys
// (in order) or the method changed. A new transform on the same keys and method does not.
bool georefChangeEventWarranted(const std::optional<GeoreferenceActiveSet>& newSet,
                                const std::optional<SimilarityTransform>& newTransform,
                                const std::optional<GeoreferenceActiveSet>& previousSet,
                                const std::optional<SimilarityTransform>& previousTransform);

}  // namespace korvalt
