/*
 * Times one ISO 8601 parse, of a text with milliseconds and a +03:00 offset, and one UTC format of
 * an instant with microseconds, 2024-05-01 10:00:00.123456 UTC, made before timing.
 */
#include <benchmark/benchmark.h>

#include "base/iso8601.h"

namespace {

void BM_ParseIsoInstant(benchmark::State& state) {
    const korvalt::FixedOffsetZone zone{std::chrono::hours{3}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvalt::parseIsoInstant("2024-05-01T13:00:00.123+03:00", zone));
    }
}
BENCHMARK(BM_ParseIsoInstant);

void BM_FormatIsoUtc(benchmark::State& state) {
    const auto t = korvalt::instantFromEpochMicros(1714557600123456);
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvalt::formatIsoUtc(t));
    }
}
BENCHMARK(BM_FormatIsoUtc);

}  // namespace
