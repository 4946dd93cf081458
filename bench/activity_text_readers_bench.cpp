// The CSV and TCX readers on generated tables and documents. The CSV reader should stay linear:
// 2,000,000 rows in at most 2.2 times the time of 1,000,000. The parsers are called directly, as
// tables this large exceed the 64 MiB that ActivityFiles::load accepts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "activity_files/parse/csv_parser.h"
#include "activity_files/parse/tcx_parser.h"
#include "base/iso8601.h"

namespace {

// 2024-05-01T10:00:00Z, the same moment the TCX text below gives as its Id and lap start.
const korvalt::Instant kStart = korvalt::instantFromEpochMicros(1714557600000000);

// Builds the table once per row count and keeps it, so a repeated call costs only a lookup. The
// returned reference stays valid when another size is added, since std::map does not move its
// elements.
const std::string& csvOfRows(int rows) {
    static std::map<int, std::string> cache;
    std::string& text = cache[rows];
    if (text.empty()) {
        text = "timestamp,latitude,longitude,elevation,heart_rate\n";
        char line[160];
        for (int i = 0; i < rows; ++i) {
            const std::string time = korvalt::formatIsoUtc(kStart + std::chrono::seconds{i});
            // The modulo keeps values in narrow bands however long the table is: row 499 has
            // elevation 59.9 and row 500 is back at 10.0. snprintf returns the untruncated length,
            // so the append below relies on `line` holding the longest row.
            const int n = std::snprintf(line, sizeof line, "%s,%.7f,%.7f,%.1f,%d\n", time.c_str(),
                                        60.1 + (i % 100000) * 1e-6, 24.9 + (i % 100000) * 2e-6,
                                        10.0 + (i % 500) * 0.1, 110 + i % 60);
            text.append(line, static_cast<std::size_t>(n));
        }
    }
    return text;
}

void BM_CsvRows(benchmark::State& state) {
    const std::string& text = csvOfRows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto result = korvalt::CsvParser{}.parse(text);
        // Without this check a reader that dropped rows would pass for a faster one.
        if (result.activity.points.size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("unexpected point count");
        }
    }
    // Reported as rows per second, which stays about level between the two sizes when the reader
    // is linear.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CsvRows)->Arg(1'000'000)->Arg(2'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string tcxOfTrackpoints(int count) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TrainingCenterDatabase "
        "xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\" "
        "xmlns:ns3=\"http://www.garmin.com/xmlschemas/ActivityExtension/v2\">\n<Activities>\n"
        "<Activity Sport=\"Running\">\n<Id>2024-05-01T10:00:00Z</Id>\n"
        "<Lap StartTime=\"2024-05-01T10:00:00Z\">\n<Track>\n";
    char point[640];
    for (int i = 0; i < count; ++i) {
        const std::string time = korvalt::formatIsoUtc(kStart + std::chrono::seconds{i});
        // Distance grows by 3.1 a point to agree with the fixed speed of 3.1 at one point a
        // second: point 10 stands at 31.0.
        const int n = std::snprintf(
            point, sizeof point,
            "<Trackpoint><Time>%s</Time><Position><LatitudeDegrees>%.7f</LatitudeDegrees>"
            "<LongitudeDegrees>%.7f</LongitudeDegrees></Position><AltitudeMeters>%.1f"
            "</AltitudeMeters><DistanceMeters>%.1f</DistanceMeters><HeartRateBpm><Value>%d"
            "</Value></HeartRateBpm><Cadence>%d</Cadence><Extensions><ns3:TPX><ns3:Speed>3.1"
            "</ns3:Speed></ns3:TPX></Extensions></Trackpoint>\n",
            time.c_str(), 60.1 + i * 1e-6, 24.9 + i * 2e-6, 10.0 + (i % 500) * 0.1, i * 3.1,
            110 + i % 60, 80 + i % 10);
        text.append(point, static_cast<std::size_t>(n));
    }
    text += "</Track>\n</Lap>\n</Activity>\n</Activities>\n</TrainingCenterDatabase>\n";
    return text;
}

void BM_TcxTrackpoints(benchmark::State& state) {
    // Static, so the library's repeated calls while it settles the iteration count reuse one
    // document, built outside the timed loop.
    static const std::string text = tcxOfTrackpoints(100'000);
    for (auto _ : state) {
        const auto result = korvalt::TcxParser{}.parse(text);
        if (result.activity.points.size() != 100'000) {
            state.SkipWithError("unexpected point count");
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TcxTrackpoints)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
