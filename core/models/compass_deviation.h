#pragma once

#include <vector>

#include "base/json.h"
#include "base/local_zone.h"
#include "base/time.h"

namespace korvalt {

// One recorded difference between the device compass and map north.
struct CompassDeviationEvent {
    Instant t{};
    // Signed deviation in degrees.
    double deg = 0.0;

    bool operator==(const CompassDeviationEvent&) const = default;

    // {"t", "deg"}; "t" is UTC text with "Z".
    Json toJson() const;
    // TypeError for a value that is not an object, or whose "t" is missing or not text or whose
    // "deg" is missing or not a number; FormatError for an unreadable "t". A zone-less "t" is
    // wall-clock time in `zone`.
    static CompassDeviationEvent fromJson(const Json& json,
                                          const LocalZone& zone = systemLocalZone());
};

// The compass deviations recorded with a GPS run, and the threshold in force while recording.
// The desktop never adds events; it carries a restored log unchanged into the next snapshot.
struct CompassDeviationLog {
    static constexpr double kDefaultThresholdDeg = 3.0;

    double thresholdDeg = kDefaultThresholdDeg;
    // In recording order.
    std::vector<CompassDeviationEvent> events;

    bool operator==(const CompassDeviationLog&) const = default;

    // {"thresholdDeg", "events": [...]}, "events" always written.
    Json toJson() const;
    // A missing or null "thresholdDeg" reads as 3, missing or null "events" as none. TypeError
    // for a mistyped "thresholdDeg" or "events", an event that is not an object, or an event
    // whose "t" is missing or not text or whose "deg" is missing or not a number; FormatError
    // for an unreadable "t". A zone-less "t" is wall-clock time in `zone`.
    static CompassDeviationLog fromJson(const Json& json,
                                        const LocalZone& zone = systemLocalZone());

    // a - b folded into (-180, 180]: positive when heading a lies clockwise of b, 180 for
    // opposite headings.
    static double signedDeltaDeg(double a, double b);
};

}  // namespace korvalt
