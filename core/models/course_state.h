#pragma once

#include <optional>
#include <vector>

#include "base/time.h"
#include "core/geo/gps_point.h"
#include "core/geo/pixel.h"
#include "core/models/gps_trust_level.h"

namespace korvalt {

// The start or the finish of a course. `gps` is always present; (0, 0) means the mark has no GPS
// position (see GpsPoint::isPlausible).
struct MapEntity {
    GpsPoint gps;
    std::optional<Pixel> pixel;
    // True when `gps` was taken from a fix in the gpsFact mode rather than computed from the
    // pixel; the trust level and accuracy come with such a fix.
    bool gpsFixedFromGpsMode = false;
    std::optional<GpsTrustLevel> gpsTrustLevel;
    std::optional<double> accuracyM;

    bool operator==(const MapEntity&) const = default;
};

// One control of the course. A control is always placed on the map, so it is made with a pixel.
struct ControlEntity : MapEntity {
    ControlEntity(int sequence, const Pixel& at) : seq(sequence) { pixel = at; }

    // 1-based position in the course.
    int seq;
    // The control code shown next to the mark.
    std::optional<int> kpNumber;
    std::optional<Instant> punchAt;
    // Direction in which the number label is drawn.
    std::optional<double> labelAngleRad;

    bool operator==(const ControlEntity&) const = default;
};

// The course as placed; changed in place by the field screen.
class CourseState {
  public:
    std::optional<MapEntity> start;
    std::optional<MapEntity> finish;
    std::vector<ControlEntity> controls;  // in course order

    // The start and the finish both exist and both have a pixel.
    bool hasStartFinish() const;
    // Start and finish both have a pixel and a plausible GPS position taken in GPS mode, so they
    // can serve as georeference anchors.
    bool gpsAnchorsFromGpsMode() const;
    void clearStart() { start.reset(); }

    bool operator==(const CourseState&) const = default;
};

}  // namespace korvalt
