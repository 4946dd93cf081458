#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "app/scenario/clear_area.h"
#include "base/json.h"
#include "core/geo/pixel.h"
#include "core/models/analysis_models.h"

namespace korvalt {

// What the corridor and the window parameter sheets return.
struct CorridorParamsResult {
    double distanceKm = 0.0;
    double radiusM = 0.0;
};

struct WindowParamsResult {
    double distanceKm = 0.0;
    double radiusM = 0.0;
};

// A radius in metres as image pixels, through the course's real length in km and its octile
// length on the map (a course of no length counts as 1 pixel long).
double courseRadiusPx(const AnalysisCourse& course, double distanceKm, double radiusM);

// The legs between consecutive points of start, controls and finish.
std::vector<std::pair<Pixel, Pixel>> corridorCourseSegments(const AnalysisCourse& course);
// The band of half-width r along the leg, carried r beyond each end (square caps), so the
// corridor is equally wide whichever way the leg runs; ends that coincide clear a 2r square.
ClearArea segmentCorridorClearPath(const Pixel& a, const Pixel& b, double r);
ClearArea courseCorridorClearPath(const AnalysisCourse& course, double r);

// The start, controls and finish.
std::vector<Pixel> windowCentersFromCourse(const AnalysisCourse& course);
ClearArea courseWindowsClearPath(const AnalysisCourse& course, double r);

// Cube CP14: only a corridor along the legs stays readable.
class CorridorSession {
  public:
    CorridorSession(double distanceKm, double viewRadiusM)
        : distanceKm(distanceKm), viewRadiusM(viewRadiusM) {}

    // The field screen writes its current course length here before each paint.
    double distanceKm;
    double viewRadiusM;

    double rpPxFor(const AnalysisCourse& course) const;
    ClearArea clearPathFor(const AnalysisCourse& course) const;
    // {"cubeId": "CP14", "viewRadiusM", "distanceKm", "rpPx"}.
    Json sessionPayload(double rpPx) const;
};

// Cube CP15: only round windows around the course points stay readable.
class MapWindowsSession {
  public:
    MapWindowsSession(double distanceKm, double windowRadiusM)
        : distanceKm(distanceKm), windowRadiusM(windowRadiusM) {}

    double distanceKm;
    double windowRadiusM;

    double rpPxFor(const AnalysisCourse& course) const;
    ClearArea clearPathFor(const AnalysisCourse& course) const;
    // {"cubeId": "CP15", "windowRadiusM", "distanceKm", "rpPx", "windowCount" when given}.
    Json sessionPayload(double rpPx, std::optional<int> windowCount = std::nullopt) const;
};

}  // namespace korvalt
