#pragma once

#include <optional>
#include <vector>

#include "base/json.h"
#include "base/local_zone.h"
#include "core/kvt/kvt_entity.h"

namespace korvalt {

// One side of a stored course: its marks as GPS positions, or as map pixels.
struct KvtCourseSide {
    std::optional<KvtEntity> start{};
    std::optional<KvtEntity> finish{};
    std::vector<KvtControl> controls{};

    // No start, no finish and no controls.
    bool isEmpty() const { return !start && !finish && controls.empty(); }
    bool operator==(const KvtCourseSide&) const = default;

    // The controls written are those on the map: the package format gives every control of a
    // side its pixel. A control known by its GPS position alone is the snapshot's to write
    // apart ("gpsOnlyControls").
    Json toJson() const;
    // Nothing is written: no start, no finish and no control on the map.
    bool writesNothing() const;
    // Null gives the empty side; anything else must be an object. TypeError for a mistyped key
    // or a control that is not an object.
    static KvtCourseSide fromJson(const Json& json, const LocalZone& zone = systemLocalZone());
};

// The course with a GPS side and a pixel side, so a session can be reopened with or without a
// map image.
struct KvtDualCourse {
    KvtCourseSide gps{};
    KvtCourseSide pixel{};

    bool isEmpty() const { return gps.isEmpty() && pixel.isEmpty(); }
    bool operator==(const KvtDualCourse&) const = default;

    // The course built from the flat marks of older files: the GPS side holds them unchanged;
    // the pixel side holds the marks that have a pixel.
    static KvtDualCourse fromFlatV1(const std::vector<KvtControl>& controls,
                                    const std::optional<KvtEntity>& finish,
                                    const std::optional<KvtEntity>& start);

    // A side is written only when it writes something, so the empty course is {}.
    Json toJson() const;
    // Anything but an object gives the empty course; a side that is not an object is empty.
    static KvtDualCourse fromJson(const Json& json, const LocalZone& zone = systemLocalZone());
};

}  // namespace korvalt
