#pragma once

#include <functional>

#include "core/geo/gps_point.h"
#include "core/geo/pixel.h"
#include "core/kvt/kvt_dual_course.h"

namespace korvalt {

using GpsToPixelFn = std::function<Pixel(const GpsPoint&)>;

// Recomputes the pixel side of a course from its GPS side through a georeference (normally
// SimilarityTransform::gpsToPixel). The source is the GPS side, or the pixel side when the GPS
// side is empty; it becomes the GPS side of the result. Every mark keeps its GPS position, flags,
// number, label angle and punch time; a mark without a plausible GPS position keeps its pixel,
// since projecting "no position" would move it to the pixel of latitude 0, longitude 0.
KvtDualCourse syncCourseGpsToPixel(const KvtDualCourse& course, const GpsToPixelFn& gpsToPixel);

}  // namespace korvalt
