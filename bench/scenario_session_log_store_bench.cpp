/*
 * Times loading the recent session logs from archives of 1,000 and 20,000 lines, so the two
 * results show how the cost depends on archive length. On the first request for a size, archiveOf
 * writes archiveLine's serialized runs straight to the store's archive path. The benchmark fetches
 * that archive before its timed loop, which then holds just loadRecent and a check of the count.
 */
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/scenario/scenario_session_log_store.h"
#include "base/json.h"
#include "base/seams/folders.h"

namespace {

using namespace korvalt;

// One archived run of about 20 KB: 75 events, each a training-mode result with its JSON
// detail.
std::string archiveLine(int n) {
    // Runs start 3600000000 microseconds, one hour, apart, so run 2 starts two hours after run 0
    // and the archive is written oldest first.
    const Instant start = instantFromEpochMicros(1714557600000000LL + n * 3600000000LL);
    ScenarioSessionLog log("run-" + std::to_string(n), start, "S01", "windows", "mapPlan", false);
    log.endedAtUtc = start + std::chrono::hours{1};
    for (int i = 0; i < 75; ++i) {
        log.events.push_back({.atUtc = start + std::chrono::seconds{i},
                              .kind = ScenarioLogEventKind::action,
                              .cubeId = "CP16",
                              .cubeTitle = "CP16",
                              .actionKey = "marking",
                              .detail = R"({"hits":12,"misses":3,"meanErrorPx":14.25,"legs":[)"
                                        R"(1.5,2.25,3.75,4.5,5.25,6.75],"note":"steady pace"})",
                              .osId = "windows",
                              .workMode = "mapPlan"});
    }
    return dumpJsonLine(log.toJson()) + "\n";
}

// Archives are made once per size and shared by the repetitions.
struct Archive {
    // Must stay declared before store, which is constructed from it.
    TempFolders folders;
    ScenarioSessionLogStore store{folders};
};

Archive& archiveOf(int lines) {
    static std::map<int, std::unique_ptr<Archive>> made;
    auto& slot = made[lines];
    if (!slot) {
        slot = std::make_unique<Archive>();
        // The stream closes and flushes at the end of this block, before loadRecent reads the
        // file.
        std::ofstream out(slot->store.archivePath(), std::ios::binary);
        for (int i = 0; i < lines; ++i) {
            out << archiveLine(i);
        }
    }
    return *slot;
}

void BM_LoadRecent(benchmark::State& state) {
    Archive& archive = archiveOf(static_cast<int>(state.range(0)));
    state.counters["lineBytes"] = static_cast<double>(archiveLine(0).size());
    for (auto _ : state) {
        auto recent = archive.store.loadRecent();
        if (recent.size() != ScenarioSessionLogStore::kRecentLimit) {
            state.SkipWithError("wrong number of logs");
        }
        benchmark::DoNotOptimize(recent);
    }
}
// Each size must be at least kRecentLimit, or the count check reports an error.
BENCHMARK(BM_LoadRecent)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
