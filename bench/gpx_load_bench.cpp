// Reading a large GPX file: the file read plus ActivityFiles::load. The file (200,000 points one
// second apart with elevation and TrackPointExtension heart rate and cadence, about 46 MB) is
// written once to $KORVALT_BENCH_GPX, or to the temporary folder, and reused; see
// bench/gpx_vs_gpsbabel.sh for the comparison with gpsbabel.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "activity_files/api/activity_files_facade.h"
#include "base/atomic_file_writer.h"
#include "bench/bench_activity_files.h"

namespace {

std::filesystem::path benchFile() {
    if (const char* path = std::getenv("KORVALT_BENCH_GPX")) {
        return path;
    }
    return std::filesystem::temp_directory_path() / "korvalt_bench_200k.gpx";
}

void BM_LoadGpxFile(benchmark::State& state) {
    const std::filesystem::path path = benchFile();
    if (!std::filesystem::exists(path)) {
        korvalt::writeFileAtomically(path, korvalt::bench::makeBenchGpx(200'000));
    }
    for (auto _ : state) {
        const auto bytes = korvalt::readFileBytes(path);
        const auto result = korvalt::ActivityFiles::load(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
            korvalt::ActivityFileFormat::gpx);
        if (result.activity.points.size() != 200'000) {
            state.SkipWithError("unexpected point count");
        }
        benchmark::DoNotOptimize(result.activity.points.data());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadGpxFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
