#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

#include "app/views/cq07_map_click_stage.h"
#include "app/views/memory_fragment_stages.h"
#include "base/seams/clock.h"
#include "base/seams/random_generator.h"
#include "base/seams/timers.h"

namespace korvalt {
namespace {

const QSize kFrame(1920, 1080);

// One rebuild of `stage` and a full paint of it into a 1920 × 1080 frame.
template <class Stage>
void rebuildAndPaint(benchmark::State& state, Stage& stage) {
    stage.resize(kFrame);
    stage.ensurePolished();
    QImage frame(kFrame, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        stage.rebuild();
        QPainter painter(&frame);
        stage.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}

// The CQ02 stage at N = 8 (64 cells) in its memorise phase: what each 100 ms countdown tick
// costs. Warm repeated calls.
void BM_Cq02RebuildAndPaintN8(benchmark::State& state) {
    VisualMemorySession session(std::make_unique<SeededRandomGenerator>(3));
    session.startLevel();
    while (session.gridN() < 8) {
        const auto pattern = session.pattern();
        session.beginReproduce();
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i]) {
                session.tap(static_cast<int>(i));
            }
        }
        session.submit();
    }
    FakeTimers timers;
    Cq02MemoryStageInputs in;
    in.session = &session;
    Cq02MemoryStage stage(std::move(in), timers);
    rebuildAndPaint(state, stage);
}
BENCHMARK(BM_Cq02RebuildAndPaintN8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CQ03 stage at its largest grid, 6 × 6, with a cell selected: 36 painted, turned tiles.
// Warm repeated calls.
void BM_Cq03RebuildAndPaint6x6(benchmark::State& state) {
    MapFragmentSession session(std::make_unique<SeededRandomGenerator>(3));
    session.startLevel();
    // Solve levels 1 to 4 so the session deals the 6 × 6 grid of level 5.
    while (session.level() < MapFragmentSession::kLastLevel) {
        const int count = static_cast<int>(session.order().size());
        for (int i = 0; i < count; ++i) {
            if (session.order()[i] != i) {
                int j = i + 1;
                while (session.order()[j] != i) {
                    ++j;
                }
                session.tapCell(i);
                session.tapCell(j);
            }
            if (session.rotations()[i] != 0) {
                session.tapCell(i);
                while (session.rotations()[i] != 0) {
                    session.rotateSelected();
                }
                session.tapCell(i);
            }
        }
        session.checkNext();
    }
    session.tapCell(7);
    Cq03FragmentsStageInputs in;
    in.session = &session;
    Cq03FragmentsStage stage(std::move(in));
    rebuildAndPaint(state, stage);
}
BENCHMARK(BM_Cq03RebuildAndPaint6x6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CQ07 stage in its author phase with 12 targets. Warm repeated calls.
void BM_Cq07RebuildAndPaint(benchmark::State& state) {
    FakeClock clock;
    MapClickSession session(clock);
    session.beginAuthor();
    for (int i = 0; i < 12; ++i) {
        session.authorAdd("P" + std::to_string(i + 1), i * 50.0, i * 40.0);
    }
    Cq07MapClickStageInputs in;
    in.session = &session;
    Cq07MapClickStage stage(std::move(in));
    rebuildAndPaint(state, stage);
}
BENCHMARK(BM_Cq07RebuildAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvalt
