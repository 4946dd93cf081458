#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/enum_names.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "base/time.h"
#include "core/geo/gps_point.h"
#include "core/geo/pixel.h"
#include "core/models/gps_trust_level.h"

namespace korvalt {

// How the georeference uses a landmark: as an anchor of the transform, only to watch its
// residual, or not at all.
enum class LandmarkUsage { inTransform, validation, rejected };

// gpsStamped: placed with a GPS position; ownPlanned: planned on the map as a hunt target.
enum class LandmarkPlanKind { gpsStamped, ownPlanned };

enum class LandmarkFindStatus { pending, found };

template <>
struct EnumTraits<LandmarkUsage> {
    static constexpr std::string_view typeName = "LandmarkUsage";
    static constexpr std::array<std::string_view, 3> names{"inTransform", "validation", "rejected"};
};

template <>
struct EnumTraits<LandmarkPlanKind> {
    static constexpr std::string_view typeName = "LandmarkPlanKind";
    static constexpr std::array<std::string_view, 2> names{"gpsStamped", "ownPlanned"};
};

template <>
struct EnumTraits<LandmarkFindStatus> {
    static constexpr std::string_view typeName = "LandmarkFindStatus";
    static constexpr std::array<std::string_view, 2> names{"pending", "found"};
};

// The optional fields of a new landmark. A plan kind or find status left empty is derived from
// the GPS position once, at construction.
struct LandmarkAnchorOptions {
    std::optional<double> accuracyM{};
    std::optional<GpsTrustLevel> trustLevel{};
    bool enabled = true;
    std::optional<double> residualM{};
    std::optional<LandmarkPlanKind> planKind{};
    std::optional<LandmarkFindStatus> findStatus{};
    int sequence = 0;
    std::optional<Instant> foundAtUtc{};
    std::optional<std::string> hintText{};
};

// The fields copyWith may change; an empty one keeps the field.
struct LandmarkAnchorChanges {
    std::optional<GpsPoint> gps{};
    std::optional<double> accuracyM{};
    std::optional<GpsTrustLevel> trustLevel{};
    std::optional<LandmarkUsage> usage{};
    std::optional<double> residualM{};
    std::optional<LandmarkFindStatus> findStatus{};
    std::optional<Instant> foundAtUtc{};
    std::optional<std::string> hintText{};
    // Removes the hint, even when hintText is given.
    bool clearHintText = false;
};

// A point of the terrain marked on the map: a georeference anchor once it has a GPS position,
// a hunt target while it is only planned.
struct LandmarkAnchor {
    LandmarkAnchor(int id, GpsPoint gps, Pixel pixel, Instant createdAtUtc, LandmarkUsage usage,
                   LandmarkAnchorOptions options = {});

    int id;
    // (0, 0) while the landmark has no GPS position.
    GpsPoint gps;
    Pixel pixel;
    Instant createdAtUtc;
    std::optional<double> accuracyM;
    std::optional<GpsTrustLevel> trustLevel;
    LandmarkUsage usage;
    bool enabled;
    // Metres between the GPS position and the GPS position of the pixel under the transform.
    std::optional<double> residualM;
    LandmarkPlanKind planKind;
    LandmarkFindStatus findStatus;
    // Place in the hunt order, from 1; 0 for none.
    int sequence;
    std::optional<Instant> foundAtUtc;
    std::optional<std::string> hintText;

    bool operator==(const LandmarkAnchor&) const = default;

    // Georeference key: "L" followed by the id.
    std::string key() const;

    LandmarkAnchor copyWith(const LandmarkAnchorChanges& changes) const;

    Json toJson() const;
    // TypeError for a missing "gps", "pixel" or "createdAtUtc" and for mistyped values (an
    // "id" or "sequence" outside int included); FormatError for an unreadable instant. A
    // zone-less instant is wall-clock time in `zone`.
    static LandmarkAnchor fromJson(const Json& json, const LocalZone& zone = systemLocalZone());
};

// Enumeration readers: the value name, matched case-sensitively, else the fallback
// (validation; for the other two the default that `gps` implies).
LandmarkUsage landmarkUsageFromJson(const Json& value);
LandmarkPlanKind landmarkPlanKindFromJson(const Json& value, const GpsPoint& gps);
LandmarkFindStatus landmarkFindStatusFromJson(const Json& value, const GpsPoint& gps);

// The usage a landmark gets from the trust of its GPS position. `lenient` while fewer than two
// georeference anchors are placed, when even a weak or bad position is better than none.
LandmarkUsage landmarkUsageForTrust(std::optional<GpsTrustLevel> trust, bool lenient);

}  // namespace korvalt
