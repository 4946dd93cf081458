// Fixture of the unity name check: the other benchmark file of the batch.
#include <benchmark/benchmark.h>

namespace korvalt {
namespace {

void BM_PanFrames(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(state.range(0));
    }
}
BENCHMARK(BM_PanFrames)->Arg(2)->ArgName("zoom")->Unit(benchmark::kMillisecond);

constexpr int kFrames = 60;

}  // namespace
}  // namespace korvalt
