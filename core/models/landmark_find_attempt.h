#pragma once

#include <optional>

#include "base/json.h"
#include "base/local_zone.h"
#include "base/time.h"
#include "core/geo/gps_point.h"
#include "core/models/gps_trust_level.h"

namespace korvalt {

// One judged find of the landmark hunt, as the session keeps it.
struct LandmarkFindAttempt {
    // The landmark aimed at.
    int landmarkId = 0;
    // The landmark the stamp was judged against.
    int evaluatedLandmarkId = 0;
    Instant atUtc{};
    GpsPoint stampGps;
    GpsTrustLevel trust = GpsTrustLevel::lost;
    // The tolerance the find was judged with: the stamp's accuracy, or the default.
    std::optional<double> accuracyM;
    std::optional<double> residualM;
    double excessM = 0.0;
    bool countedAsHit = false;
    bool orderViolation = false;

    bool operator==(const LandmarkFindAttempt&) const = default;

    Json toJson() const;
    // TypeError for a missing or mistyped "landmarkId", "evaluatedLandmarkId" (also outside
    // int), "atUtc" or "stampGps" and for mistyped optional values; FormatError for an
    // unreadable "atUtc". A missing or unknown "trust" reads as lost.
    static LandmarkFindAttempt fromJson(const Json& json,
                                        const LocalZone& zone = systemLocalZone());
};

}  // namespace korvalt
