/*
 * Times the projection of a synthetic GPS run to map pixels, once as a single batch call and once
 * fix by fix, and then the resampling of the projected track. Each benchmark builds its input
 * before its timed loop, so only the conversion is measured. All three report items as iterations
 * times fixes, which makes their rates per fix comparable.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/geo/haversine.h"
#include "core/geo/pixel_track_resample.h"
#include "core/geo/similarity.h"

namespace {

using korvalt::fromEnu;
using korvalt::GpsPoint;
using korvalt::PixelTrackPoint;
using korvalt::SimilarityTransform;
using korvalt::TrackPoint;

// A ten-hour run recorded once a second: 36,000 fixes wandering over a few kilometres.
constexpr int kFixes = 36000;
// Both the run's offsets and the transform's first anchor start here, so the fixes stay around
// pixel (2400, 1800).
const GpsPoint kBase{60.17, 24.94};

std::vector<TrackPoint> tenHourRun() {
    std::vector<TrackPoint> out;
    out.reserve(kFixes);
    const auto t0 = korvalt::instantFromEpochMicros(1'714'557'600'000'000);
    for (int i = 0; i < kFixes; ++i) {
        // Plain sines keep the run identical between executions: e stays within ±2300 and n within
        // ±1700, starting at (0, 1700).
        const double e = 2000.0 * std::sin(i * 0.0007) + 300.0 * std::sin(i * 0.013);
        const double n = 1500.0 * std::cos(i * 0.0005) + 200.0 * std::cos(i * 0.017);
        const GpsPoint g = fromEnu({e, n}, kBase);
        out.push_back({g.lat, g.lon, t0 + std::chrono::seconds{i}, std::nullopt, std::nullopt});
    }
    return out;
}

SimilarityTransform mapTransform() {
    // The second anchor lies 1077 m from the first and 559 px away on the map, about 0.52 px per
    // metre. The result is dereferenced unchecked, so the anchors must remain a pair that
    // tryCreate accepts.
    return *SimilarityTransform::tryCreate(kBase, {2400, 1800}, fromEnu({1000, 400}, kBase),
                                           {2890, 1530});
}

void BM_ProjectTenHourRun(benchmark::State& state) {
    const auto run = tenHourRun();
    const auto t = mapTransform();
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.gpsToPixels(run));
    }
    state.SetItemsProcessed(state.iterations() * kFixes);
}
BENCHMARK(BM_ProjectTenHourRun)->Unit(benchmark::kMillisecond);

void BM_ProjectTenHourRunFixByFix(benchmark::State& state) {
    const auto run = tenHourRun();
    const auto t = mapTransform();
    for (auto _ : state) {
        std::vector<korvalt::Pixel> out;
        // Allocated inside the loop, so every iteration pays for its output once, without
        // regrowth.
        out.reserve(run.size());
        for (const auto& fix : run) {
            out.push_back(t.gpsToPixel(fix.gps()));
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kFixes);
}
BENCHMARK(BM_ProjectTenHourRunFixByFix)->Unit(benchmark::kMillisecond);

void BM_ResampleTenHourPixelTrack(benchmark::State& state) {
    const auto run = tenHourRun();
    const auto pixels = mapTransform().gpsToPixels(run);
    std::vector<PixelTrackPoint> track;
    track.reserve(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Fixes a little off the whole second, as a receiver delivers them.
        track.push_back({pixels[i].x, pixels[i].y, static_cast<double>(i) + 0.2});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvalt::resamplePixelTrack1s(track));
    }
    state.SetItemsProcessed(state.iterations() * kFixes);
}
BENCHMARK(BM_ResampleTenHourPixelTrack)->Unit(benchmark::kMillisecond);

}  // namespace
