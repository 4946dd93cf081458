// The local stores and the replay page on a long session: a 20 MiB map image and two tracks of
// 36,000 points (10 h at 1 Hz). saveShowHtml is compared with `base64 -w0 MAP > out` on the same
// image, run side by side (BM_Base64Cli); loadCurrent and saveSession run on the UI thread, the
// save every 15 s, so each must stay well under 150 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/services/html_track_export.h"
#include "app/services/local_session_store.h"
#include "app/services/track_store.h"
#include "base/atomic_file_writer.h"
#include "base/seams/folders.h"
#include "core/kvt/kvt_snapshot.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Times four jobs with Google Benchmark: saving the replay page, encoding the same map image with
// the base64 command, loading the current track and saving a session. Each benchmark makes its own
// temporary folders and prepares its input before its timed loop, so the loop holds only the job
// being measured. The inputs come from fixed formulas, so every run sees equal data.
constexpr int kPoints = 36000;

// Gives 20,971,520 bytes. The fixed seed gives both map benchmarks the same image, and the
// unsigned arithmetic wraps modulo 2^32.
std::string mapBytes() {
    std::string bytes(20u << 20, '\0');
    std::uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::vector<TrackPoint> gpsPoints() {
    std::vector<TrackPoint> points;
    points.reserve(kPoints);
    const Instant start{std::chrono::sys_days{std::chrono::year{2026} / 3 / 5}};
    for (int i = 0; i < kPoints; ++i) {
        points.push_back({59.9 + i * 1.3e-6, 30.3 + i * 1.7e-6, start + i * 1s, GpsTrustLevel::ok,
                          3.5 + (i % 7)});
    }
    return points;
}

PixelTrack pixelTrack(double offset) {
    PixelTrack track;
    track.points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        // Rows of 4000 points, nine in all: point 3999 lies at x = offset + 2923.269, y = 100, and
        // point 4000 is back at x = offset, y = 153.27.
        track.points.push_back({offset + (i % 4000) * 0.731, 100 + (i / 4000) * 53.27, i * 1.0});
    }
    return track;
}

void BM_SaveShowHtml(benchmark::State& state) {
    TempFolders folders;
    const fs::path map = folders.root() / "map_image.jpg";
    writeFileAtomically(map, mapBytes());
    ModeTrackBag tracks;
    tracks[WorkMode::mapPlan] = pixelTrack(10);
    tracks[WorkMode::gpsFact] = pixelTrack(20);
    HtmlCourse course;
    course.start = Pixel{5, 5};
    course.controls = {{{100, 100}, false, "1"}, {{200, 200}, true, "F"}};
    const HtmlTrackExportInput input{
        .mapImageFile = map, .course = course, .tracks = tracks, .colors = {}};
    const HtmlTrackExport exporter(folders);
    for (auto _ : state) {
        benchmark::DoNotOptimize(exporter.saveShowHtml(input));
    }
}
BENCHMARK(BM_SaveShowHtml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Base64Cli(benchmark::State& state) {
    TempFolders folders;
    const fs::path map = folders.root() / "map_image.jpg";
    writeFileAtomically(map, mapBytes());
    const std::string command =
        "base64 -w0 '" + map.string() + "' > '" + (folders.root() / "out").string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            // SkipWithError marks the run as failed but does not leave the loop, hence the break.
            state.SkipWithError("base64 failed");
            break;
        }
    }
}
// The encoding runs in a child process, whose work this process's CPU time leaves out, so wall
// time is measured here and in BM_SaveShowHtml alike.
BENCHMARK(BM_Base64Cli)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadCurrent(benchmark::State& state) {
    TempFolders folders;
    const TrackStore store(folders);
    store.replaceCurrent(gpsPoints());
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.loadCurrent());
    }
}
BENCHMARK(BM_LoadCurrent)->Unit(benchmark::kMillisecond);

void BM_SaveSession(benchmark::State& state) {
    TempFolders folders;
    KvtSnapshot snapshot =
        KvtSnapshot::fromJson(Json{{"kvtVersion", 2}, {"exportedAt", "2026-03-05T07:00:00Z"}});
    // The points are set once on the parsed snapshot, so building them stays out of the timing.
    snapshot.session.rawGpsPoints = gpsPoints();
    const LocalSessionStore store(folders);
    for (auto _ : state) {
        store.saveSession(snapshot);
    }
}
BENCHMARK(BM_SaveSession)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvalt
