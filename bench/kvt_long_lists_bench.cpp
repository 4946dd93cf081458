// The saved session's reader (parseKvtSnapshotJson, then KvtSnapshot::fromJson) over each kind of
// long list a session may hold at its bound, against the largest real-shaped session: 500,000
// fixes. Each case reads one text once a repetition; "peak_MB" is the reader's peak resident
// memory above what the process held with the text made (the heap freed so far given back and
// the kernel's high-water mark reset before the read), "bytes" the text's length. Run each case
// in a process of its own (--benchmark_filter) for figures that do not lean on the heap an
// earlier case left.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <fstream>
#include <string>

#include "base/json.h"
#include "bench/kvt_long_lists_texts.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/kvt/kvt_snapshot_lists.h"

namespace {

using namespace korvalt;
using namespace korvalt::bench;
using namespace std::chrono_literals;

const FixedOffsetZone kUtc{0s};

// Fields of /proc/self/status in kB.
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return 0;
}

void resetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_ReadLongList(benchmark::State& state, const std::string& name) {
    const std::string input = text(name);
    state.counters["bytes"] = static_cast<double>(input.size());
    double peakMb = 0;
    bool refused = false;
    for (auto _ : state) {
        resetPeak();
        const long before = statusKb("VmRSS");
        try {
            KvtSnapshotLists lists;
            const Json json = parseKvtSnapshotJson(input, kUtc, lists);
            benchmark::DoNotOptimize(KvtSnapshot::fromJson(json, kUtc, &lists));
        } catch (const std::exception&) {
            refused = true;
        }
        peakMb = std::max(peakMb, static_cast<double>(statusKb("VmHWM") - before) / 1024.0);
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["refused"] = refused ? 1 : 0;
}

const char* const kCases[] = {"fixes_500k",
                              "compass_log",
                              "other_mode_track",
                              "unread_mode_track",
                              "metric_series",
                              "find_attempts",
                              "georef_events",
                              "unknown_key",
                              "empty_objects",
                              "bad_fix_first",
                              "bad_fix_middle",
                              "bad_fix_last",
                              "unread_in_read_object",
                              "unread_in_control_elements"};

const bool kRegistered = [] {
    for (const char* name : kCases) {
        benchmark::RegisterBenchmark(("BM_ReadLongList/" + std::string(name)).c_str(),
                                     BM_ReadLongList, std::string(name))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(2);
    }
    return true;
}();

}  // namespace
