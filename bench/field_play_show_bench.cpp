// The play stage's per-build work: the Show state the row and the body ask for at each build
// (`hasShowOption`, the choices and the chart view) and the assembly of one replay frame's
// painter input (`paintMapStage`, not the rasterising). Repeated calls on one controller over
// fake services. The Show state is kept per session revision, so it is timed twice: on an
// unchanged session (what every build after the first costs) and as the first call after a
// change (the session marked changed before each iteration, as `changed` does). The CPU column
// is the calling thread's.

#include <benchmark/benchmark.h>

#include <chrono>

#include "app/field/field_controller.h"
#include "app/services/fake_app_services.h"
#include "app/tests/support/quiet_field_ports.h"
#include "base/atomic_file_writer.h"
#include "core/models/pixel_track.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

class QuietPorts final : public QuietFieldPorts {
  public:
    // Every channel an import offers is taken.
    void pickMetricChannels(const ImportedActivity& a,
                            std::function<void(std::optional<MetricChannelSet>)> done) override {
        done(a.channels);
    }
    // These sheets are left open, never answered.
    void showCourseParamsEditorSheet(CourseParamsEditorInputs, std::shared_ptr<CourseParamsState>,
                                     std::function<void(bool)>) override {}
};

// Scenario "S01" of one play-stage cube.
void putPlayCatalogue(MemoryAssetSource& assets) {
    const Json cubes = Json::array({{{"id", "CP30"},
                                     {"family", "gpsFact"},
                                     {"actions", {"show", "play", "cancel", "startFrom", "share"}},
                                     {"os", {"windows"}},
                                     {"stage", "play"},
                                     {"i18nKey", "cube.CP30"}}});
    const Json scenario = {{"id", "S01"},
                           {"i18nKey", "scenario.S01"},
                           {"os", {"windows"}},
                           {"route", {{"type", "cube"}, {"cube", "CP30"}}},
                           {"entryModes", {"gpsFact"}}};
    assets.put("assets/scenarios/cubes.json", Json{{"cubes", cubes}}.dump());
    assets.put("assets/scenarios/scenarios.json", Json{{"scenarios", {scenario}}}.dump());
    assets.put("assets/scenarios/strings_en.json", R"({"cube.CP30.title": "Play"})");
    assets.put("assets/scenarios/scenario_qualities_audience.json", R"({"scenarios": []})");
}

struct PlaySession {
    FakeAppServices fake;
    QuietPorts ports;
    std::unique_ptr<FieldController> controller;

    PlaySession() {
        putPlayCatalogue(fake.assets);
        controller = std::make_unique<FieldController>(fake.services(), ports,
                                                       FieldLaunch{.scenarioId = "S01"});
        controller->start("en");
        const std::filesystem::path picture = fake.folders.root() / "map.png";
        writeFileAtomically(picture, std::string(1000, 'x'));
        controller->setBackgroundFile(picture);
        FieldSession& s = controller->session();
        s.scenario.workMode = WorkMode::gpsFact;
        s.scenario.stage = FieldStage::play;
        s.map.stageSize = ViewSize{1920, 1080};
        // 30 controls and the finish.
        s.course.analysisCourse.start = Pixel{20, 20};
        for (int i = 1; i <= 31; ++i) {
            AnalysisControl c;
            c.pixel = {20.0 + 18 * i, 20.0 + (i % 2) * 300};
            c.label = i;
            c.isFinish = i == 31;
            s.course.analysisCourse.controls.push_back(c);
        }
    }
};

// 36,000 raw fixes (ten hours at one a second), the sample channels of the catalogue over them
// (nine with latitude and longitude),
// 200 georeference changes; the distance chart is on.
void BM_ShowStateOfALongSession(benchmark::State& state) {
    const bool afterChange = state.range(0) != 0;
    PlaySession p;
    FieldSession& s = p.controller->session();
    const Instant t0 = p.fake.clock.nowUtc();
    std::vector<double> tSec;
    for (int i = 0; i < 36000; ++i) {
        TrackPoint fix;
        fix.lat = 60.0 + i * 1e-6;
        fix.lon = 30.0 + i * 1e-6;
        fix.t = t0 + i * 1s;
        fix.accuracyM = 5;
        s.tracks.rawGps.push_back(fix);
        tSec.push_back(i);
    }
    MetricSeriesMap series;
    int channels = 0;
    for (const MetricChannelDef& def : MetricChannelCatalog::rows()) {
        if (def.kind != MetricChannelKind::sample || def.id == MetricChannelId::time) {
            continue;
        }
        // Latitude and longitude come with every imported bundle; the rest are charted.
        std::vector<std::optional<double>> values(tSec.size(), 100.0 + channels);
        if (def.id == MetricChannelId::lat || def.id == MetricChannelId::lon) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                values[i] = def.id == MetricChannelId::lat ? s.tracks.rawGps[i].lat
                                                           : s.tracks.rawGps[i].lon;
            }
        }
        series.set(def.id, MetricSeries(values));
        ++channels;
    }
    s.tracks.metricSeries = MetricSeriesBundle(t0, tSec, std::move(series));
    for (int i = 0; i < 200; ++i) {
        GeorefChangeEvent e;
        e.atUtc = t0 + i * 150s;
        e.totalAnchors = 2 + i % 5;
        e.transformAnchors = 2 + i % 4;
        e.maxAccuracyAllM = 5.0 + i % 7;
        e.maxResidualAllM = 2.0 + i % 3;
        s.georef.events.push_back(e);
    }
    s.show.gpsShow = GpsShowDistance{};
    state.counters["channels"] = channels;
    // Worked out once before the timing, as the build that showed the session did.
    (void)p.controller->hasShowOption();
    (void)p.controller->showChartView();
    const int buildsBefore = p.controller->showStateBuilds();
    for (auto _ : state) {
        if (afterChange) {
            p.controller->noteSessionChanged();
        }
        benchmark::DoNotOptimize(p.controller->hasShowOption());
        benchmark::DoNotOptimize(p.controller->availableShowChoices());
        benchmark::DoNotOptimize(p.controller->showChartView());
    }
    // Two builds (the availability and the view) per changed session, none on an unchanged one.
    state.counters["builds"] = benchmark::Counter(p.controller->showStateBuilds() - buildsBefore,
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShowStateOfALongSession)
    ->ArgName("after_change")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

std::vector<PixelTrackPoint> runAcross(int points, double wobble) {
    std::vector<PixelTrackPoint> out;
    for (int i = 0; i < points; ++i) {
        out.push_back({20.0 + i * 560.0 / points, 20.0 + std::fmod(i * wobble, 300.0), double(i)});
    }
    return out;
}

// A replay frame at the head: a 10,000-point GPS-fact track, three 2,000-point compare tracks,
// 30 controls, a 1920 x 1080 stage.
void BM_ReplayFrameAssembly(benchmark::State& state) {
    PlaySession p;
    FieldSession& s = p.controller->session();
    s.tracks.modeTracks[WorkMode::gpsFact] =
        PixelTrack{PixelTrackSource::manualB, runAcross(10000, 0.3)};
    for (int k = 0; k < 3; ++k) {
        std::vector<PixelTrackPoint> pts = runAcross(2000, 1.1 + k);
        for (PixelTrackPoint& pt : pts) {
            pt.tSec *= 5;
        }
        s.show.compareTracks.push_back(
            {FieldController::kComparePalette[k], std::to_string(k), "R", std::move(pts)});
    }
    // The GPS-fact runner is drawn through the georeference.
    SimilarityTransform transform;
    transform.originGps = {60.0, 30.0};
    transform.referenceGps = transform.originGps;
    transform.originPixel = {300, 200};
    s.georef.transform = transform;
    s.tracks.gpsT0 = p.fake.clock.nowUtc();
    s.show.showTrackLine = true;
    s.show.playing = true;
    s.show.playTSec = 5000;
    const int overlayBuildsBefore = p.controller->mapOverlayBuilds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.controller->paintMapStage());
    }
    state.counters["overlay_builds"] = benchmark::Counter(
        p.controller->mapOverlayBuilds() - overlayBuildsBefore, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReplayFrameAssembly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvalt
