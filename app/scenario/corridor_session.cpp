#include "app/scenario/corridor_session.h"

#include <cmath>

#include "app/scenario/home_run_session.h"

namespace korvalt {

double courseRadiusPx(const AnalysisCourse& course, double distanceKm, double radiusM) {
    double length = homeRunCourseLengthPx(course);
    if (length < 1e-6) {
        length = 1.0;
    }
    const double metresPerPx = distanceKm * 1000.0 / length;
    // A scale of 0 (no course length given) would make the radius infinite: nothing is cleared.
    return metresPerPx > 0.0 ? radiusM / metresPerPx : 0.0;
}

std::vector<std::pair<Pixel, Pixel>> corridorCourseSegments(const AnalysisCourse& course) {
    const auto points = course.orderedPixels();
    std::vector<std::pair<Pixel, Pixel>> segments;
    for (std::size_t i = 1; i < points.size(); ++i) {
        segments.emplace_back(points[i - 1], points[i]);
    }
    return segments;
}

ClearArea segmentCorridorClearPath(const Pixel& a, const Pixel& b, double r) {
    ClearArea area;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    if (std::fabs(dx) < 1e-9 && std::fabs(dy) < 1e-9) {
        area.polygons.push_back(
            {{{a.x - r, a.y - r}, {a.x - r, a.y + r}, {a.x + r, a.y + r}, {a.x + r, a.y - r}}});
        return area;
    }
    const double length = std::hypot(dx, dy);
    const double ux = dx / length * r;  // along the leg
    const double uy = dy / length * r;
    const double nx = -uy;  // across it
    const double ny = ux;
    // Listed so that the turn is the same for every leg (counter-clockwise on screen, like the
    // square above): a -> behind a on the one side, b ahead on the same side, then back.
    area.polygons.push_back({{{a.x - ux - nx, a.y - uy - ny},
                              {a.x - ux + nx, a.y - uy + ny},
                              {b.x + ux + nx, b.y + uy + ny},
                              {b.x + ux - nx, b.y + uy - ny}}});
    return area;
}

ClearArea courseCorridorClearPath(const AnalysisCourse& course, double r) {
    ClearArea area;
    for (const auto& [a, b] : corridorCourseSegments(course)) {
        ClearArea leg = segmentCorridorClearPath(a, b, r);
        area.polygons.insert(area.polygons.end(), leg.polygons.begin(), leg.polygons.end());
    }
    return area;
}

std::vector<Pixel> windowCentersFromCourse(const AnalysisCourse& course) {
    return course.orderedPixels();
}

ClearArea courseWindowsClearPath(const AnalysisCourse& course, double r) {
    ClearArea area;
    for (const auto& center : windowCentersFromCourse(course)) {
        area.circles.push_back({center, r});
    }
    return area;
}

double CorridorSession::rpPxFor(const AnalysisCourse& course) const {
    return courseRadiusPx(course, distanceKm, viewRadiusM);
}

ClearArea CorridorSession::clearPathFor(const AnalysisCourse& course) const {
    return courseCorridorClearPath(course, rpPxFor(course));
}

Json CorridorSession::sessionPayload(double rpPx) const {
    Json out = Json::object();
    out["cubeId"] = "CP14";
    out["viewRadiusM"] = viewRadiusM;
    out["distanceKm"] = distanceKm;
    out["rpPx"] = rpPx;
    return out;
}

double MapWindowsSession::rpPxFor(const AnalysisCourse& course) const {
    return courseRadiusPx(course, distanceKm, windowRadiusM);
}

ClearArea MapWindowsSession::clearPathFor(const AnalysisCourse& course) const {
    return courseWindowsClearPath(course, rpPxFor(course));
}

Json MapWindowsSession::sessionPayload(double rpPx, std::optional<int> windowCount) const {
    Json out = Json::object();
    out["cubeId"] = "CP15";
    out["windowRadiusM"] = windowRadiusM;
    out["distanceKm"] = distanceKm;
    out["rpPx"] = rpPx;
    if (windowCount) {
        out["windowCount"] = *windowCount;
    }
    return out;
}

}  // namespace korvalt
