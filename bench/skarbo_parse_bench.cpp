#include <benchmark/benchmark.h>

#include <string>

#include "app/services/map_catalog/skarbo_map_entry.h"

namespace {

// A region script of 2,000 maps padded to about 2 MiB, laid out the way the catalogue's
// scripts are: one object literal per map with a few more fields than the scanner reads.
std::string catalogScript() {
    std::string out = "var maps = [\n";
    const std::string notes(780, 'n');
    for (int i = 0; i < 2000; ++i) {
        out += "  {name: \"Map " + std::to_string(i) +
               "\", year: " + std::to_string(1990 + i % 35) + ", url: '/maps/m" +
               std::to_string(i) + ".png', link: ['/pdf/m" + std::to_string(i) + ".pdf', '/img/m" +
               std::to_string(i) +
               ".jpg'], type: ['sprint', 'forest'], scale: '1:10000', notes: \"" + notes +
               "\", author: {first: 'A', last: 'B'}},\n";
    }
    out += "];\n";
    return out;
}

void BM_ParseRegionScriptOf2000Maps(benchmark::State& state) {
    const std::string script = catalogScript();
    for (auto _ : state) {
        auto maps = korvalt::parseSkarboJs(script, "parks");
        benchmark::DoNotOptimize(maps);
        if (maps.size() != 2000) {
            state.SkipWithError("wrong count");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_ParseRegionScriptOf2000Maps)->Unit(benchmark::kMillisecond);

// 16 MiB of unclosed braces: every brace is walked to the end, so only the step cap ends it.
void BM_ParseUnclosedBraces16MiB(benchmark::State& state) {
    const std::string script(std::size_t{16} << 20, '{');
    for (auto _ : state) {
        auto maps = korvalt::parseSkarboJs(script, "parks");
        benchmark::DoNotOptimize(maps);
    }
}
BENCHMARK(BM_ParseUnclosedBraces16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
