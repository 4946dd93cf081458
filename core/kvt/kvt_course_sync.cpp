/*
 * Builds a new pixel side by passing the plausible GPS positions of one source side through the
 * given function; start, finish and controls follow the same rule.
 */
#include "core/kvt/kvt_course_sync.h"

namespace korvalt {

namespace {

std::optional<KvtEntity> projected(const std::optional<KvtEntity>& mark,
                                   const GpsToPixelFn& gpsToPixel) {
    if (!mark) {
        return std::nullopt;
    }
    KvtEntity out = *mark;
    if (out.gps.isPlausible()) {
        out.pixel = gpsToPixel(out.gps);
    }
    return out;
}

}  // namespace

KvtDualCourse syncCourseGpsToPixel(const KvtDualCourse& course, const GpsToPixelFn& gpsToPixel) {
    // Chosen for the whole side, not mark by mark: if the GPS side holds only a start, the result
    // has no finish or controls even when the pixel side has them.
    const KvtCourseSide& source = course.gps.isEmpty() ? course.pixel : course.gps;
    KvtCourseSide pixelSide;
    pixelSide.start = projected(source.start, gpsToPixel);
    pixelSide.finish = projected(source.finish, gpsToPixel);
    pixelSide.controls.reserve(source.controls.size());
    for (const KvtControl& control : source.controls) {
        KvtControl out = control;
        if (out.gps.isPlausible()) {
            out.pixel = gpsToPixel(out.gps);
        }
        pixelSide.controls.push_back(out);
    }
    return KvtDualCourse{source, std::move(pixelSide)};
}

}  // namespace korvalt
