#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "app/views/show_step_chart.h"
#include "app/views/show_time_chart.h"
#include "bench/ui/all_threads_cpu.h"

namespace korvalt {
namespace {

constexpr QSize kFullHd(1920, 1080);

// A 10,000-second run sampled every second, with 30 controls and 20 transform changes.
ShowTimeChartInput longDistanceRun() {
    ShowTimeChartInput in;
    in.selection = GpsShowDistance{};
    in.tFinishSec = 10000;
    in.tPlaySec = 9000;
    double distance = 0;
    for (int t = 0; t < 10000; ++t) {
        distance += 2.5 + std::sin(t / 50.0);
        in.samples.push_back({double(t), distance});
    }
    for (int i = 0; i < 30; ++i) {
        const double t = 300.0 + i * 320;
        in.kpMarkers.push_back({i + 1, 31 + i, t, t * 2.5, i == 29});
    }
    for (int i = 0; i < 20; ++i) {
        in.transformEventTimesSec.push_back(200.0 + i * 480);
    }
    return in;
}

// The longest run a session holds: 500,000 samples of a wavering metric, one every 20 ms.
ShowTimeChartInput longestRun() {
    ShowTimeChartInput in;
    in.selection = GpsShowDistance{};
    in.tFinishSec = 10000;
    in.tPlaySec = 10000;
    double distance = 0;
    for (int i = 0; i < 500'000; ++i) {
        distance += 0.05 + 0.04 * std::sin(i / 37.0);
        in.samples.push_back({i * 0.02, distance});
    }
    return in;
}

// Five series of 2,000 points: three step series and two point series.
ShowStepChartInput manySteps() {
    ShowStepChartInput in;
    in.title = "Georef";
    in.yLabel = "meters";
    in.xLabel = "time";
    in.tFinishSec = 10000;
    in.tPlaySec = 10000;
    for (const char* key : {"transform", "total", "anchors", "kpRes", "kpAcc"}) {
        ShowStepSeries series{key, {}};
        for (int i = 0; i < 2000; ++i) {
            series.points.push_back({i * 5.0, 20 + 15 * std::sin(i / 30.0 + series.key.size())});
        }
        in.series.push_back(std::move(series));
        in.seriesLabels[key] = std::string(key) + " label";
    }
    return in;
}

// One frame: the layout worked out and the chart painted into a 1920 × 1080 picture, as a
// repaint of the widget does. Warm repeated calls on one picture; wall time, the median of nine
// runs, with the whole process's CPU beside it.
template <class Input, class Paint>
void paintFrames(benchmark::State& state, const Input& input, Paint paint) {
    QImage image(kFullHd, QImage::Format_ARGB32_Premultiplied);
    const bench::AllThreadsCpu cpu(state);
    for (auto _ : state) {
        QPainter painter(&image);
        paint(painter, input, QSizeF(kFullHd));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_ShowTimeChart10kSamplesFullHd(benchmark::State& state) {
    paintFrames(state, longDistanceRun(), paintShowTimeChart);
}
BENCHMARK(BM_ShowTimeChart10kSamplesFullHd)->Apply(bench::medianOfRuns);

void BM_ShowTimeChart500kSamplesFullHd(benchmark::State& state) {
    paintFrames(state, longestRun(), paintShowTimeChart);
}
BENCHMARK(BM_ShowTimeChart500kSamplesFullHd)->Apply(bench::medianOfRuns);

void BM_ShowStepChart5x2000FullHd(benchmark::State& state) {
    paintFrames(state, manySteps(), paintShowStepChart);
}
BENCHMARK(BM_ShowStepChart5x2000FullHd)->Apply(bench::medianOfRuns);

}  // namespace
}  // namespace korvalt
