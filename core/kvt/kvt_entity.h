#pragma once

#include <optional>

#include "base/json.h"
#include "base/local_zone.h"
#include "base/time.h"
#include "core/geo/gps_point.h"
#include "core/geo/pixel.h"
#include "core/models/gps_trust_level.h"

namespace korvalt {

struct MapEntity;
struct ControlEntity;

// The start or the finish of a course as a saved session stores it. `gps` (0, 0) means the mark
// has no GPS position.
struct KvtEntity {
    GpsPoint gps{};
    std::optional<Pixel> pixel{};
    // The GPS position was fixed in the gpsFact mode rather than computed from the pixel.
    bool gpsFixedFromGpsMode = false;
    std::optional<GpsTrustLevel> gpsTrustLevel{};
    std::optional<double> accuracyM{};

    bool operator==(const KvtEntity&) const = default;

    Json toJson() const;
    // "gps" is required. A missing "gpsFixedFromGpsMode" is taken as true exactly when the
    // position is plausible: older files only stored positions that came from a fix. An unknown
    // trust level reads as none. TypeError for a mistyped key.
    static KvtEntity fromJson(const Json& json);

    // Both directions copy all five fields.
    MapEntity toMapEntity() const;
    static KvtEntity fromMapEntity(const MapEntity& entity);
};

// One control of a course as a saved session stores it: on the map at its pixel, or, brought
// without the map it was placed on, known by its GPS position alone until a georeferenced map
// places it.
struct KvtControl {
    // 1-based place on the course.
    int seq = 0;
    GpsPoint gps{};
    std::optional<Pixel> pixel{};
    // The control code shown next to the mark.
    std::optional<int> kpNumber{};
    // Direction in which the number label is drawn.
    std::optional<double> labelAngleRad{};
    std::optional<Instant> punchAt{};

    bool operator==(const KvtControl&) const = default;

    // "pixel" only when the control has one: a control on no map is written apart from the
    // course's lists (the snapshot's "gpsOnlyControls"), where the package format looks for none.
    Json toJson() const;
    // "seq" and "gps" are required; a control without "pixel" (or with null) is on no map, as
    // the autosave of an earlier version wrote such a control into the course's lists.
    // TypeError for a mistyped key, FormatError for an unreadable "punchAt" (a zone-less one is
    // wall-clock time in `zone`).
    static KvtControl fromJson(const Json& json, const LocalZone& zone = systemLocalZone());
    // A control known by its GPS position alone, as "gpsOnlyControls" holds it: read as
    // fromJson reads one, but on no map whatever it says of a pixel ("pixel" is not read).
    static KvtControl fromGpsOnlyJson(const Json& json, const LocalZone& zone = systemLocalZone());

    // The course control, with or without its pixel: not fixed in GPS mode, no trust level or
    // accuracy.
    ControlEntity toEntity() const;
};

}  // namespace korvalt
