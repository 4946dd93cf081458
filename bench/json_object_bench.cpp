// Objects of many members, with names from a file: parsed and looked up, written member by
// member, and read as a session's kept-whole value. Each figure is warm calls in one process:
// the text is made before timing, and an iteration parses, builds or reads the whole object.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/tests/std_hash_collisions.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/kvt/kvt_snapshot_lists.h"

namespace {

using namespace korvalt;

const FixedOffsetZone kBenchUtc{std::chrono::seconds{0}};

// 0: ordinary names; 1: names made to share one std::hash value.
std::vector<std::string> namesOf(std::int64_t kind, std::size_t n) {
    return kind == 0 ? testing::ordinaryNames(n) : testing::stdHashCollidingNames(n);
}

std::string membersText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + Json(name).dump() + ": 1";
    }
    return text;
}

// Json::parse of one object of n members, then a lookup of each.
void BM_ParseAndLookUpObject(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> names = namesOf(state.range(1), n);
    const std::string text = "{" + membersText(names) + "}";
    for (auto _ : state) {
        const Json object = Json::parse(text);
        std::size_t found = 0;
        for (const std::string& name : names) {
            found += object.contains(name) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(state.range(1) == 0 ? "ordinary names" : "names colliding under std::hash");
}
BENCHMARK(BM_ParseAndLookUpObject)
    ->ArgsProduct({{10'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// An object of n members written with operator[], as a writer adds each lock of a GPS fit
// ("0", "1", ...), then dumped.
void BM_WriteObjectWithOperatorIndex(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Json object = Json::object();
        for (int i = 0; i < n; ++i) {
            object[std::to_string(i)] = i;
        }
        benchmark::DoNotOptimize(object.dump());
    }
}
BENCHMARK(BM_WriteObjectWithOperatorIndex)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

// A session read as a package is opened: parseKvtSnapshotJson and KvtSnapshot::fromJson, with n
// members in the payload of its first test result, which the reader keeps whole.
void BM_ReadSessionWithKeptWholePayload(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string text =
        R"({"exportedAt": "2024-05-01T10:00:00Z", "cognitive": {"tests": [{"cubeId": "c1", )"
        R"("payload": {)" +
        membersText(namesOf(state.range(1), n)) + "}}]}}";
    for (auto _ : state) {
        KvtSnapshotLists lists;
        const KvtSnapshot snapshot =
            KvtSnapshot::fromJson(parseKvtSnapshotJson(text, kBenchUtc, lists), kBenchUtc, &lists);
        benchmark::DoNotOptimize(snapshot.cognitive.tests.size());
    }
    state.SetLabel(state.range(1) == 0 ? "ordinary names" : "names colliding under std::hash");
}
BENCHMARK(BM_ReadSessionWithKeptWholePayload)
    ->ArgsProduct({{10'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
