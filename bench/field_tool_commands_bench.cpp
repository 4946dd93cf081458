// The top bar's command row, rebuilt at every build of the field screen: `cubeActions` for a
// play-stage cube that lists every play command, inside a loaded scenario (so each build also
// asks the engine about the route). Warm repeated calls on one controller over fake services.

#include <benchmark/benchmark.h>

#include <chrono>

#include "app/field/field_controller.h"
#include "app/services/fake_app_services.h"
#include "app/tests/support/quiet_field_ports.h"
#include "base/atomic_file_writer.h"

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

constexpr int kPoints = 10000;

// Scenario "S01": the map cube CP01, then the play-stage cube CP30 with every play key.
void putCatalogue(MemoryAssetSource& assets) {
    const Json cubes = Json::array(
        {{{"id", "CP01"},
          {"family", "mapPlan"},
          {"actions", {"file"}},
          {"os", {"windows"}},
          {"stage", "map"},
          {"i18nKey", "cube.CP01"}},
         {{"id", "CP30"},
          {"family", "mapPlan"},
          {"actions",
           {"show", "play", "cancel", "compare", "startFrom", "gpsFit", "draw", "share"}},
          {"os", {"windows"}},
          {"stage", "play"},
          {"i18nKey", "cube.CP30"}}});
    const Json scenario = {
        {"id", "S01"},
        {"i18nKey", "scenario.S01"},
        {"os", {"windows"}},
        {"route",
         {{"type", "sequence"},
          {"steps", {{{"type", "cube"}, {"cube", "CP01"}}, {{"type", "cube"}, {"cube", "CP30"}}}}}},
        {"entryModes", {"mapPlan"}}};
    assets.put("assets/scenarios/cubes.json", Json{{"cubes", cubes}}.dump());
    assets.put("assets/scenarios/scenarios.json", Json{{"scenarios", {scenario}}}.dump());
    assets.put("assets/scenarios/strings_en.json", R"({"cube.CP30.title": "Play"})");
    assets.put("assets/scenarios/scenario_qualities_audience.json", R"({"scenarios": []})");
}

struct Session {
    FakeAppServices fake;
    QuietPorts ports;
    std::unique_ptr<FieldController> controller;

    Session() {
        putCatalogue(fake.assets);
        controller = std::make_unique<FieldController>(fake.services(), ports,
                                                       FieldLaunch{.scenarioId = "S01"});
        controller->start("en");
        const std::filesystem::path picture = fake.folders.root() / "map.png";
        writeFileAtomically(picture, std::string(1000, 'x'));
        controller->setBackgroundFile(picture);
        FieldSession& s = controller->session();
        s.scenario.selectedCube = *s.scenario.registry->cube("CP30");
        s.scenario.workMode = WorkMode::mapPlan;
        s.course.competitionId = "comp-1";
    }
    std::vector<TrackPoint> fixes(int count) const {
        std::vector<TrackPoint> out;
        const Instant t0 = fake.clock.nowUtc();
        for (int i = 0; i < count; ++i) {
            TrackPoint p;
            p.lat = 60.0 + i * 1e-6;
            p.lon = 30.0 + i * 1e-6;
            p.t = t0 + i * 1s;
            out.push_back(p);
        }
        return out;
    }
};

void run(benchmark::State& state, Session& s, std::size_t expected) {
    if (s.controller->cubeActions().size() != expected) {
        state.SkipWithError("the row does not hold every command");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.controller->cubeActions());
    }
}

// Show, Play, Compare, Start from, GPS fit, Draw, Share and the scenario's Export: Draw needs
// the drawn tracks under two points, so the 10,000 points are the raw GPS fixes.
void BM_PlayRowEveryCommandTenThousandFixes(benchmark::State& state) {
    Session s;
    s.controller->session().tracks.rawGps = s.fixes(kPoints);
    s.controller->session().tracks.modeTracks[WorkMode::mapPlan] =
        PixelTrack{PixelTrackSource::manualB, {{1, 1, 0}}};
    run(state, s, 8);
}
BENCHMARK(BM_PlayRowEveryCommandTenThousandFixes)->Unit(benchmark::kMicrosecond);

// The same cube over a 10,000-point map-plan track and its GPS fixes; Draw is not offered.
void BM_PlayRowTenThousandPointTrack(benchmark::State& state) {
    Session s;
    s.controller->session().tracks.rawGps = s.fixes(kPoints);
    PixelTrack track{PixelTrackSource::manualB, {}};
    for (int i = 0; i < kPoints; ++i) {
        track.points.push_back({100.0 + i * 0.01, 200.0 + i * 0.005, double(i)});
    }
    s.controller->session().tracks.modeTracks[WorkMode::mapPlan] = std::move(track);
    run(state, s, 7);
}
BENCHMARK(BM_PlayRowTenThousandPointTrack)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvalt
