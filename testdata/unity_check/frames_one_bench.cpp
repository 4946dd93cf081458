// Fixture of the unity name check: one of two benchmark files that share a batch. Both chain the
// same calls on what BENCHMARK registers, which declares nothing, and both name kFrames.
#include <benchmark/benchmark.h>

namespace korvalt {
namespace {

void BM_PaintFrames(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(state.range(0));
    }
}
BENCHMARK(BM_PaintFrames)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

constexpr int kFrames = 30;

}  // namespace
}  // namespace korvalt
