#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/json.h"
#include "base/json_text_count.h"
#include "base/local_zone.h"
#include "base/time.h"
#include "core/geo/gps_point.h"
#include "core/models/gps_trust_level.h"

namespace korvalt {

// One GPS fix.
struct TrackPoint {
    double lat = 0.0;
    double lon = 0.0;
    Instant t{};
    std::optional<GpsTrustLevel> trustLevel;
    // Horizontal accuracy in metres reported with the fix.
    std::optional<double> accuracyM;

    GpsPoint gps() const { return {lat, lon}; }

    bool operator==(const TrackPoint&) const = default;

    // {"lat", "lon", "t", "trustLevel"?, "accuracyM"?}; "t" is UTC text with "Z".
    Json toJson() const;
    // Adds the text of toJson() on one line without making it; false when a number is not
    // finite (nothing added then).
    bool countJsonText(JsonTextCount& count) const;
    // Appends the text of toJson() on one line without making it; false when a number is not
    // finite (nothing appended then).
    bool appendJsonText(std::string& out) const;
    // TypeError for a missing or mistyped "lat", "lon", "t" or "accuracyM"; FormatError for an
    // unreadable "t". A zone-less "t" is wall-clock time in `zone`. An unknown trust name reads
    // as none.
    static TrackPoint fromJson(const Json& json, const LocalZone& zone = systemLocalZone());
};

// The trust level named by a JSON value, matched case-sensitively; none for anything else.
std::optional<GpsTrustLevel> gpsTrustLevelFromJson(const Json& value);

// Path length of the fixes in metres.
double gpsPathLengthM(std::span<const TrackPoint> points);

}  // namespace korvalt
