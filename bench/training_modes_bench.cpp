/*
 * Times two computations on synthetic courses: the marking targets for a long planned track, and
 * the clear area of a corridor over sixty legs. Both take their course from the same helper, which
 * picks evenly spaced points of a route, and both prepare it before the timed loop.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "app/scenario/corridor_session.h"
#include "app/scenario/marking_session.h"
#include "core/models/analysis_models.h"

namespace {

using korvalt::AnalysisControl;
using korvalt::AnalysisCourse;
using korvalt::Pixel;

// A planned route of 5,000 points that winds over the map, about 50,000 px of octile length.
std::vector<Pixel> plannedTrack() {
    std::vector<Pixel> track;
    track.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        // t runs from 0 to 49.99, which keeps x within 2540 to 5460 and y within 1820 to 4180.
        const double t = i * 0.01;
        track.push_back({4000 + 1300 * std::sin(t * 0.7) + 160 * std::sin(t * 5.3),
                         3000 + 1050 * std::cos(t * 0.5) + 130 * std::cos(t * 4.1)});
    }
    return track;
}

// Controls placed near the route, every `stride` points, the finish on its last point.
AnalysisCourse courseAlong(const std::vector<Pixel>& route, int controls) {
    AnalysisCourse course;
    course.start = route.front();
    // Integer division keeps every control before the last point: 5000 / 31 gives 161, so control
    // 30 sits at index 4830. The route needs more points than controls, or the stride becomes 0
    // and all controls land on the start.
    const std::size_t stride = route.size() / static_cast<std::size_t>(controls + 1);
    for (int i = 1; i <= controls; ++i) {
        AnalysisControl c;
        const Pixel& p = route[stride * static_cast<std::size_t>(i)];
        c.pixel = {p.x + 7, p.y - 5};
        course.controls.push_back(c);
    }
    // Appended last and without the offset, so the list holds one entry more than `controls`.
    AnalysisControl finish;
    finish.pixel = route.back();
    finish.isFinish = true;
    course.controls.push_back(finish);
    return course;
}

void BM_BuildMarkingTargets(benchmark::State& state) {
    const auto track = plannedTrack();
    const auto course = courseAlong(track, 30);
    state.counters["trackPx"] = korvalt::polylineOctileLength(track);
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvalt::buildMarkingTargets(course, track));
    }
}
BENCHMARK(BM_BuildMarkingTargets)->Unit(benchmark::kMillisecond);

// The corridor is rebuilt on every paint of the map.
void BM_CorridorClearAreaSixtyLegs(benchmark::State& state) {
    std::vector<Pixel> points;
    for (int i = 0; i <= 60; ++i) {
        points.push_back({500.0 + 80.0 * i, 1000.0 + 400.0 * std::sin(i * 1.3)});
    }
    // 61 points and 59 controls give a stride of 1, so each point is used once: start, 59 controls
    // and finish, making sixty legs.
    const auto course = courseAlong(points, 59);
    const korvalt::CorridorSession corridor(8.0, 30.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(corridor.clearPathFor(course));
    }
}
BENCHMARK(BM_CorridorClearAreaSixtyLegs)->Unit(benchmark::kMicrosecond);

}  // namespace
