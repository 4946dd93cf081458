// Reading FIT files: a 10-hour 1 Hz activity (36,000 records with position, altitude, heart
// rate, cadence, distance and speed) through the file read plus ActivityFiles::load, and
// zero-filled payloads of 16, 32 and 64 MiB, which exercise the recovery after unknown local
// types. The activity file is written once to $KORVALT_BENCH_FIT, or to the temporary folder;
// see bench/fit_vs_gpsbabel.sh for the comparison with gpsbabel.
//
// Memory is set up as the application sets it up (keepFreedMemoryForReuse), unless
// KORVALT_BENCH_DEFAULT_MALLOC is set. BM_LoadFitFileFirst times only the first load of the
// process, with no freed memory to reuse yet: run it in a process of its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "activity_files/api/activity_files_facade.h"
#include "base/atomic_file_writer.h"
#include "base/memory_reuse.h"
#include "bench/bench_activity_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using korvalt::bench::frameFit;

std::filesystem::path benchFile() {
    if (const char* path = std::getenv("KORVALT_BENCH_FIT")) {
        return path;
    }
    return std::filesystem::temp_directory_path() / "korvalt_bench_10h.fit";
}

// Set up before the first benchmark runs, as the application does before its first load.
const bool kMemorySetUp = [] {
    if (std::getenv("KORVALT_BENCH_DEFAULT_MALLOC") == nullptr) {
        korvalt::keepFreedMemoryForReuse();
    }
    return true;
}();

void BM_LoadFitFile(benchmark::State& state) {
    const auto path = benchFile();
    if (!std::filesystem::exists(path)) {
        const Bytes bytes = korvalt::bench::makeBenchFit(36000);
        korvalt::writeFileAtomically(path, std::string(bytes.begin(), bytes.end()));
    }
    std::size_t points = 0;
    for (auto _ : state) {
        const auto text = korvalt::readFileBytes(path);
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
        const auto result = korvalt::ActivityFiles::load(bytes, korvalt::ActivityFileFormat::fit);
        points = result.activity.points.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_LoadFitFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFitFile)
    ->Name("BM_LoadFitFileFirst")
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

void BM_LoadZeroFilledFit(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0)) * 1024 * 1024;
    const Bytes bytes = frameFit(Bytes(size - 16, 0));
    for (auto _ : state) {
        const auto result = korvalt::ActivityFiles::load(bytes, korvalt::ActivityFileFormat::fit);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadZeroFilledFit)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
