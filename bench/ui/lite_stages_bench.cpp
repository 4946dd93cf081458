#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>

#include "app/views/lite_stages.h"
#include "base/seams/random_generator.h"
#include "base/seams/timers.h"

namespace korvalt {
namespace {

// Renders `stage` into a 1920 × 1080 frame after a rebuild, once per iteration.
template <class Stage>
void rebuildAndPaint(benchmark::State& state, Stage& stage) {
    const QSize size(1920, 1080);
    stage.resize(size);
    stage.ensurePolished();
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        stage.rebuild();
        QPainter painter(&frame);
        stage.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}

// The odd-zoom stage in a round with a marked cell: one rebuild (cells updated in place) and a
// full paint of the grid with its 16 mini maps. Warm repeated calls.
void BM_Cq05RebuildAndPaint(benchmark::State& state) {
    OddZoomLiteSession session(std::make_unique<SeededRandomGenerator>(5));
    session.startRound();
    session.tap(3);
    Cq05OddZoomStageInputs in;
    in.session = &session;
    Cq05OddZoomStage stage(std::move(in));
    rebuildAndPaint(state, stage);
}
BENCHMARK(BM_Cq05RebuildAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The corridor stage in its memorise phase, what each 100 ms countdown tick costs: a rebuild and
// a full paint. Warm repeated calls.
void BM_Cq04MemoriseRebuildAndPaint(benchmark::State& state) {
    CorridorMemoryLiteSession session(std::make_unique<SeededRandomGenerator>(5));
    session.startLeg();
    FakeTimers timers;
    Cq04CorridorStageInputs in;
    in.session = &session;
    Cq04CorridorStage stage(std::move(in), timers);
    rebuildAndPaint(state, stage);
}
BENCHMARK(BM_Cq04MemoriseRebuildAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvalt
