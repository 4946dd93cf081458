/*
 * Measures saving and restoring a large synthetic session, both step by step and end to end. One
 * builder makes the same session for each benchmark, from fixed formulas and no random input, so
 * the figures can be set against each other. Whatever a benchmark does not mean to time is
 * prepared before its loop: a step that reads text, for example, gets it already dumped. The first
 * group goes through a whole JSON tree, and the last three use the one-line text, with and without
 * taking the long lists out while parsing.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/kvt/kvt_snapshot_lists.h"
#include "core/tests/support/bare_kvt_snapshot.h"

namespace {

using namespace korvalt;
using namespace std::chrono_literals;

// A three-hour session recorded once a second, with a 20-control course, both mode tracks and
// nine imported metric channels.
constexpr int kSeconds = 3 * 3600;
// Punches are placed 500 s apart, so the 20th falls at 10,000 s, inside the 10,800 s recorded.
// Beyond 21 controls they would run past the last fix.
constexpr int kControls = 20;

const FixedOffsetZone kUtc{0s};

// One point a second along a smooth curve. x stays within 500 to 3500 and y within 300 to 2700,
// inside the 4000 by 3000 image the session declares. The phase shifts the curve, so two tracks of
// equal length hold different numbers.
std::vector<PixelTrackPoint> modeTrack(double phase) {
    std::vector<PixelTrackPoint> out;
    out.reserve(kSeconds);
    for (int i = 0; i < kSeconds; ++i) {
        out.push_back({2000.0 + 1500.0 * std::sin(i * 0.0007 + phase),
                       1500.0 + 1200.0 * std::cos(i * 0.0005 + phase), static_cast<double>(i)});
    }
    return out;
}

// Fixes, metric samples and mode tracks all have kSeconds entries counted from the same t0, so
// index i means the same second in each of them.
KvtSnapshot threeHourSession() {
    const Instant t0 = instantFromEpochMicros(1'714'557'600'000'000);
    std::vector<TrackPoint> fixes;
    fixes.reserve(kSeconds);
    for (int i = 0; i < kSeconds; ++i) {
        TrackPoint p;
        p.lat = 60.17 + 0.01 * std::sin(i * 0.0007);
        p.lon = 24.94 + 0.02 * std::cos(i * 0.0005);
        p.t = t0 + std::chrono::seconds{i};
        p.trustLevel = GpsTrustLevel::ok;
        // Cycles through 3 to 9 m, so neighbouring fixes do not repeat one value.
        p.accuracyM = 3.0 + (i % 7);
        fixes.push_back(p);
    }
    std::vector<KvtControl> controls;
    std::vector<KvtKpParam> params;
    // Counts from 1, so numbers run from 31 to 50. A control and its param share the number and
    // the punch offset: c = 3 gives 33 and 1500 s in both lists.
    for (int c = 1; c <= kControls; ++c) {
        controls.push_back({.seq = c,
                            .gps = {60.17 + c * 0.001, 24.94 + c * 0.001},
                            .pixel = Pixel{100.0 * c, 80.0 * c},
                            .kpNumber = 30 + c,
                            .punchAt = t0 + std::chrono::seconds{c * 500}});
        params.push_back(
            {.number = 30 + c, .at = std::chrono::seconds{c * 500}, .lpPercent = 20.0});
    }
    const KvtEntity start{.gps = {60.17, 24.94}, .pixel = Pixel{50, 40}};
    const KvtEntity finish{.gps = {60.2, 24.97}, .pixel = Pixel{2500, 2100}};

    std::vector<double> tSec(kSeconds);
    for (int i = 0; i < kSeconds; ++i) {
        tSec[i] = i;
    }
    MetricSeriesMap series;
    const MetricChannelId channels[] = {
        MetricChannelId::lat,  MetricChannelId::lon,   MetricChannelId::ele,
        MetricChannelId::hr,   MetricChannelId::cad,   MetricChannelId::power,
        MetricChannelId::temp, MetricChannelId::speed, MetricChannelId::distance};
    for (std::size_t k = 0; k < std::size(channels); ++k) {
        // Each sample gets a value below, so the channels have no gaps and every one is written as
        // a full-length list of numbers.
        std::vector<std::optional<double>> values(kSeconds);
        for (int i = 0; i < kSeconds; ++i) {
            // The channel index sets both level and phase, so no two channels are alike: k = 2 at
            // i = 0 gives 120 + sin(2), about 120.91. The values are only bulk, not plausible
            // readings for their channel.
            values[i] = 100.0 + k * 10.0 + std::sin(i * 0.01 + k);
        }
        series.set(channels[k], std::move(values));
    }

    KvtModes modes;
    // params is copied into both modes, so it must not be moved here; the tracks differ by their
    // phase.
    modes.set(WorkMode::mapPlan,
              KvtModeData{.params = {.controls = params},
                          .track = {.source = PixelTrackSource::manualB, .points = modeTrack(0)}});
    modes.set(WorkMode::gpsFact,
              KvtModeData{.params = {.controls = params},
                          .track = {.source = PixelTrackSource::gps, .points = modeTrack(1)}});

    // Four hours after t0 is 14:00 UTC, an hour after the three-hour recording ends.
    KvtSnapshot snapshot = testing::bareKvtSnapshot(t0 + 4h);
    KvtSessionValues& session = snapshot.session;
    session.imageWidthPx = 4000;
    session.imageHeightPx = 3000;
    session.workMode = WorkMode::gpsFact;
    session.distanceKm = 9.5;
    session.gpsTrackFrozen = true;
    session.rawGpsPoints = std::move(fixes);
    session.fieldStage = FieldStage::play;
    session.gpsT0 = t0;
    // tSec and series are moved from here and must not be used afterwards.
    session.metricSeries = MetricSeriesBundle(t0, std::move(tSec), std::move(series));
    session.showTrackLine = true;
    session.sessionKind = SessionKind::solo;
    snapshot.start = start;
    snapshot.finish = finish;
    snapshot.controls = controls;
    // Reads controls again after the assignment above, which is why that one copies instead of
    // moving. The finish goes before the start here; both are KvtEntity, so swapping them would
    // still compile.
    snapshot.dualCourse = KvtDualCourse::fromFlatV1(controls, finish, start);
    snapshot.modes = std::move(modes);
    snapshot.osId = "windows";
    return snapshot;
}

// The four steps on their own, to see where the time goes.
void BM_SnapshotToJson(benchmark::State& state) {
    const KvtSnapshot snapshot = threeHourSession();
    for (auto _ : state) {
        benchmark::DoNotOptimize(snapshot.toJson());
    }
}
BENCHMARK(BM_SnapshotToJson)->Unit(benchmark::kMillisecond);

// The tree is built once outside the loop, so only turning it into text is timed.
void BM_SnapshotDump(benchmark::State& state) {
    const Json json = threeHourSession().toJson();
    for (auto _ : state) {
        benchmark::DoNotOptimize(dumpJson(json));
    }
}
BENCHMARK(BM_SnapshotDump)->Unit(benchmark::kMillisecond);

void BM_SnapshotParse(benchmark::State& state) {
    const std::string text = dumpJson(threeHourSession().toJson());
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseJson(text));
    }
}
BENCHMARK(BM_SnapshotParse)->Unit(benchmark::kMillisecond);

void BM_SnapshotFromJson(benchmark::State& state) {
    // Goes through text and back instead of using the toJson result directly, so fromJson is timed
    // on a tree the parser made, as in a real read.
    const Json json = parseJson(dumpJson(threeHourSession().toJson()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(KvtSnapshot::fromJson(json, kUtc));
    }
}
BENCHMARK(BM_SnapshotFromJson)->Unit(benchmark::kMillisecond);

void BM_SnapshotWrite(benchmark::State& state) {
    const KvtSnapshot snapshot = threeHourSession();
    for (auto _ : state) {
        benchmark::DoNotOptimize(dumpJson(snapshot.toJson()));
    }
}
BENCHMARK(BM_SnapshotWrite)->Unit(benchmark::kMillisecond);

void BM_SnapshotRead(benchmark::State& state) {
    const std::string text = dumpJson(threeHourSession().toJson());
    // Length of the indented text, to set beside the same counter of BM_SavedSessionRead, whose
    // text is on one line.
    state.counters["bytes"] = static_cast<double>(text.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(KvtSnapshot::fromJson(parseJson(text), kUtc));
    }
}
BENCHMARK(BM_SnapshotRead)->Unit(benchmark::kMillisecond);

// The whole save and restore: toJson, two-space dump, parse and fromJson.
void BM_SnapshotWriteAndRead(benchmark::State& state) {
    const KvtSnapshot snapshot = threeHourSession();
    for (auto _ : state) {
        // The text is made anew in each iteration because making it is part of what is timed.
        const std::string text = dumpJson(snapshot.toJson());
        benchmark::DoNotOptimize(KvtSnapshot::fromJson(parseJson(text), kUtc));
    }
}
BENCHMARK(BM_SnapshotWriteAndRead)->Unit(benchmark::kMillisecond);

// The saved session's ways, against the two above: the text written on one line as it is made
// (its long lists never JSON values), and read taking the long lists out as it is parsed; the
// whole JSON value read from the same one-line text, to tell the two gains apart.
void BM_SavedSessionWrite(benchmark::State& state) {
    const KvtSnapshot snapshot = threeHourSession();
    for (auto _ : state) {
        benchmark::DoNotOptimize(snapshot.jsonText(-1));
    }
}
BENCHMARK(BM_SavedSessionWrite)->Unit(benchmark::kMillisecond);

void BM_SavedSessionRead(benchmark::State& state) {
    const std::string text = threeHourSession().jsonText(-1);
    state.counters["bytes"] = static_cast<double>(text.size());
    for (auto _ : state) {
        // A fresh holder for each iteration: the parse fills it and fromJson takes the long lists
        // from it, so both calls must get the same object, in this order.
        KvtSnapshotLists lists;
        const Json json = parseKvtSnapshotJson(text, kUtc, lists);
        benchmark::DoNotOptimize(KvtSnapshot::fromJson(json, kUtc, &lists));
    }
}
BENCHMARK(BM_SavedSessionRead)->Unit(benchmark::kMillisecond);

void BM_SavedSessionReadWhole(benchmark::State& state) {
    // The same text as BM_SavedSessionRead but the reading calls of BM_SnapshotRead: the gap to
    // the first shows what taking the lists out gains, the gap to the second what the shorter text
    // gains.
    const std::string text = threeHourSession().jsonText(-1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(KvtSnapshot::fromJson(parseJson(text), kUtc));
    }
}
BENCHMARK(BM_SavedSessionReadWhole)->Unit(benchmark::kMillisecond);

}  // namespace
