// Reading a large GPX file: the file read plus ActivityFiles::load. The file (200,000 points one
// second apart with elevation and TrackPointExtension heart rate and cadence, about 30 MB) is
// written once to $KORVALT_BENCH_GPX, or to the temporary folder, and reused; see
// bench/gpx_vs_gpsbabel.sh for the comparison with gpsbabel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "activity_files/api/activity_files_facade.h"
#include "base/atomic_file_writer.h"
#include "base/iso8601.h"

namespace {

std::filesystem::path benchFile() {
    if (const char* path = std::getenv("KORVALT_BENCH_GPX")) {
        return path;
    }
    return std::filesystem::temp_directory_path() / "korvalt_bench_200k.gpx";
}

std::string generateGpx(int points) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"Korvalt benchmark\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n"
        " <trk>\n  <name>Benchmark</name>\n  <type>running</type>\n  <trkseg>\n";
    const auto start = korvalt::instantFromEpochMicros(1714557600000000);  // 2024-05-01T10:00Z
    char line[512];
    for (int i = 0; i < points; ++i) {
        const std::string time = korvalt::formatIsoUtc(start + std::chrono::seconds{i});
        const int n = std::snprintf(
            line, sizeof line,
            "   <trkpt lat=\"%.7f\" lon=\"%.7f\">\n    <ele>%.1f</ele>\n    <time>%s</time>\n"
            "    <extensions>\n     <gpxtpx:TrackPointExtension>\n      <gpxtpx:hr>%d</gpxtpx:hr>\n"
            "      <gpxtpx:cad>%d</gpxtpx:cad>\n     </gpxtpx:TrackPointExtension>\n"
            "    </extensions>\n   </trkpt>\n",
            60.1 + i * 1e-6, 24.9 + i * 2e-6, 10.0 + (i % 500) * 0.1, time.c_str(), 110 + i % 60,
            80 + i % 12);
        out.append(line, static_cast<std::size_t>(n));
    }
    out += "  </trkseg>\n </trk>\n</gpx>\n";
    return out;
}

void BM_LoadGpxFile(benchmark::State& state) {
    const std::filesystem::path path = benchFile();
    if (!std::filesystem::exists(path)) {
        korvalt::writeFileAtomically(path, generateGpx(200'000));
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
