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
#include "activity_files/fit/fit_crc.h"
#include "base/atomic_file_writer.h"
#include "base/memory_reuse.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Header, data and trailer of a FIT file around `data`.
Bytes frame(const Bytes& data) {
    Bytes out{14, 0x20};
    put(out, 2132, 2);
    put(out, data.size(), 4);
    out.insert(out.end(), {'.', 'F', 'I', 'T'});
    put(out, static_cast<std::uint64_t>(korvalt::computeFitCrc(out)), 2);
    out.insert(out.end(), data.begin(), data.end());
    put(out, static_cast<std::uint64_t>(korvalt::computeFitCrc(out)), 2);
    return out;
}

Bytes tenHourActivity() {
    Bytes data;
    // file_id: type, manufacturer, product, serial.
    data.insert(data.end(), {0x40, 0, 0, 0, 0, 4, 0, 1, 0, 1, 2, 0x84, 2, 2, 0x84, 3, 4, 0x8C});
    data.push_back(0);
    data.push_back(4);
    put(data, 1, 2);
    put(data, 15, 2);
    put(data, 42, 4);
    // record: timestamp, lat, lon, altitude, heart rate, cadence, distance, speed.
    data.insert(data.end(), {0x41, 0, 0,    20, 0, 8, 253, 4, 0x86, 0, 4, 0x85, 1, 4, 0x85,
                             2,    2, 0x84, 3,  1, 2, 4,   1, 2,    5, 4, 0x86, 6, 2, 0x84});
    const std::uint32_t start = 1083000000;
    for (std::uint32_t i = 0; i < 36000; ++i) {
        data.push_back(1);
        put(data, start + i, 4);
        put(data, static_cast<std::uint32_t>(703819000 + i * 50), 4);
        put(data, static_cast<std::uint32_t>(361478000 + i * 90), 4);
        put(data, 2500 + i % 300, 2);
        data.push_back(static_cast<std::uint8_t>(120 + i % 50));
        data.push_back(static_cast<std::uint8_t>(80 + i % 10));
        put(data, i * 300, 4);
        put(data, 3000 + i % 500, 2);
    }
    // session: timestamp, sport running.
    data.insert(data.end(), {0x42, 0, 0, 18, 0, 2, 253, 4, 0x86, 5, 1, 0});
    data.push_back(2);
    put(data, start + 36000, 4);
    data.push_back(1);
    return frame(data);
}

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
        const Bytes bytes = tenHourActivity();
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
    const Bytes bytes = frame(Bytes(size - 16, 0));
    for (auto _ : state) {
        const auto result = korvalt::ActivityFiles::load(bytes, korvalt::ActivityFileFormat::fit);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadZeroFilledFit)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
