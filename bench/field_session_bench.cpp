// The field screen's work on the UI thread: the 15 s save of a long session, one scenario
// refresh on a long route, and the GPS-fact track with its length from a ten-hour run. Warm
// repeated calls on one controller over fake services, with the session files in a temporary
// folder.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include <chrono>
#include <cmath>

#include "app/field/field_controller.h"
#include "app/services/fake_app_services.h"
#include "app/tests/support/quiet_field_ports.h"
#include "base/atomic_file_writer.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

class QuietPorts final : public ImportingFieldPorts {
  public:
    // The course-parameter editor is left open, never answered.
    void showCourseParamsEditorSheet(CourseParamsEditorInputs, std::shared_ptr<CourseParamsState>,
                                     std::function<void(bool)>) override {}
};

// One scenario "S01" whose route is `cubes` map cubes in a row.
void putCatalogue(MemoryAssetSource& assets, int cubes) {
    Json cubeList = Json::array();
    Json steps = Json::array();
    Json texts = Json::object();
    for (int i = 0; i < cubes; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "CP%02d", 20 + i);
        cubeList.push_back({{"id", id},
                            {"family", "mapPlan"},
                            {"actions", Json::array()},
                            {"os", {"windows"}},
                            {"stage", "course"},
                            {"i18nKey", std::string("cube.") + id}});
        steps.push_back({{"type", "cube"}, {"cube", id}});
        texts[std::string("cube.") + id + ".title"] = id;
    }
    const Json scenario = {{"id", "S01"},
                           {"i18nKey", "scenario.S01"},
                           {"os", {"windows"}},
                           {"route", {{"type", "sequence"}, {"steps", steps}}},
                           {"entryModes", {"mapPlan"}}};
    assets.put("assets/scenarios/cubes.json", Json{{"cubes", cubeList}}.dump());
    assets.put("assets/scenarios/scenarios.json", Json{{"scenarios", {scenario}}}.dump());
    assets.put("assets/scenarios/strings_en.json", texts.dump());
    assets.put("assets/scenarios/scenario_qualities_audience.json", R"({"scenarios": []})");
}

struct Session {
    FakeAppServices fake;
    QuietPorts ports;
    std::unique_ptr<FieldController> controller;

    explicit Session(int cubes) {
        putCatalogue(fake.assets, cubes);
        controller = std::make_unique<FieldController>(fake.services(), ports,
                                                       FieldLaunch{.scenarioId = "S01"});
        controller->start("en");
    }
};

void BM_CaptureAndSaveTenHourSession(benchmark::State& state) {
    Session s(3);
    const std::filesystem::path picture = s.fake.folders.root() / "map.png";
    writeFileAtomically(picture, std::string(200000, 'x'));
    s.controller->setBackgroundFile(picture);
    FieldSession& session = s.controller->session();
    const Instant t0 = s.fake.clock.nowUtc();
    constexpr int kFixes = 36000;  // ten hours at one fix a second
    for (int i = 0; i < kFixes; ++i) {
        TrackPoint p;
        p.lat = 60.0 + i * 1e-6;
        p.lon = 30.0 + i * 1e-6;
        p.t = t0 + i * 1s;
        p.accuracyM = 4.0;
        session.tracks.rawGps.push_back(p);
    }
    for (WorkMode mode : kWorkModes) {
        PixelTrack track{PixelTrackSource::gps, {}};
        for (int i = 0; i < kFixes; ++i) {
            track.points.push_back({100.0 + i * 0.01, 200.0 + i * 0.005, double(i)});
        }
        session.tracks.modeTracks[mode] = std::move(track);
    }
    for (auto _ : state) {
        s.controller->persistLocalSession();
    }
    state.counters["saves"] = s.controller->sessionSaves();
}
BENCHMARK(BM_CaptureAndSaveTenHourSession)->Unit(benchmark::kMillisecond);

void BM_RefreshOnSixtyCubeRoute(benchmark::State& state) {
    Session s(60);
    if (!s.controller->session().scenario.selectedCube) {
        state.SkipWithError("the scenario did not load");
        return;
    }
    // Half-way: thirty cubes done, so the route is walked past them on every refresh.
    ScenarioProgress progress = *s.controller->session().scenario.progress;
    for (int i = 0; i < 30; ++i) {
        progress.completedCubes.insert("CP" + std::to_string(20 + i));
    }
    s.controller->session().scenario.progress = progress;
    for (auto _ : state) {
        s.controller->refreshScenarioUi();
    }
}
BENCHMARK(BM_RefreshOnSixtyCubeRoute)->Unit(benchmark::kMicrosecond);

// syncGpsToPixelTrack followed by computeGpsLengthKm on 36,000 fixes (10 h at 1 Hz) with a
// transform and a start punch at fix 5: projection, punch search, resampling to 1 s, seeding of
// the analysis course and the path length. Warm repeated calls on one controller.
void BM_GpsFactTrackTenHours(benchmark::State& state) {
    Session s(3);
    const std::filesystem::path picture = s.fake.folders.root() / "map.png";
    writeFileAtomically(picture, "map");
    s.controller->setBackgroundFile(picture);
    s.controller->applyWorkModeLocally(WorkMode::gpsFact);
    FieldSession& session = s.controller->session();
    const SimilarityTransform transform{{60.0, 30.0}, {320, 240}, 0.2, 0.1, {60.0, 30.0}};
    session.georef.transform = transform;
    MapEntity start;
    start.pixel = Pixel{100, 100};
    session.course.course.start = start;
    const Instant t0 = s.fake.clock.nowUtc();
    constexpr int kFixes = 36000;
    for (int i = 0; i < kFixes; ++i) {
        // Towards the start until fix 5, away until fix 10, then a widening spiral at about
        // running pace.
        const double r = i < 10 ? 3.0 + 2.0 * std::abs(i - 5) : 13.0 + 0.02 * (i - 10);
        const double a = i * 0.0025;
        const GpsPoint g = transform.pixelToGps({100 + r * std::cos(a), 100 + r * std::sin(a)});
        TrackPoint p;
        p.lat = g.lat;
        p.lon = g.lon;
        p.t = t0 + i * 1s;
        session.tracks.rawGps.push_back(p);
    }
    double km = 0;
    for (auto _ : state) {
        s.controller->syncGpsToPixelTrack();
        km = s.controller->computeGpsLengthKm().value_or(0);
        benchmark::DoNotOptimize(km);
    }
    const auto& track = session.tracks.modeTracks[WorkMode::gpsFact];
    state.counters["trackPoints"] = track ? double(track->points.size()) : 0;
    state.counters["km"] = km;
}
BENCHMARK(BM_GpsFactTrackTenHours)->Unit(benchmark::kMillisecond);
// One CP11 step: every map-space position turned about the pivot, then the georeference rebuilt
// from its anchors. Two tracks of 10,000 points, 30 controls on both course models, 200
// landmarks (three with a GPS position, so the transform is refitted). Warm repeated calls.
void BM_ApplyMapRotationAround(benchmark::State& state) {
    Session s(3);
    FieldSession& session = s.controller->session();
    AnalysisCourse& analysis = session.course.analysisCourse;
    analysis.start = Pixel{500, 500};
    for (int i = 1; i <= 30; ++i) {
        AnalysisControl c;
        c.pixel = {500.0 + 40 * i, 500.0 + 25 * (i % 7)};
        c.label = i;
        c.isFinish = i == 30;
        analysis.controls.push_back(c);
        session.course.course.controls.emplace_back(i, c.pixel);
    }
    for (int i = 0; i < 200; ++i) {
        LandmarkAnchorOptions o;
        o.planKind = LandmarkPlanKind::ownPlanned;
        o.sequence = i + 1;
        const GpsPoint gps =
            i < 3 ? GpsPoint{60.0 + i * 0.001, 30.0 + (i % 2) * 0.001} : GpsPoint{};
        session.georef.landmarks.emplace_back(i + 1, gps, Pixel{100.0 + i * 7, 900.0 - i * 3},
                                              Instant{}, LandmarkUsage::validation, o);
    }
    for (WorkMode mode : {WorkMode::mapPlan, WorkMode::gpsFact}) {
        PixelTrack track{PixelTrackSource::gps, {}};
        for (int i = 0; i < 10000; ++i) {
            track.points.push_back({300.0 + i * 0.3, 400.0 + 200 * std::sin(i * 0.01), double(i)});
        }
        session.tracks.modeTracks[mode] = std::move(track);
    }
    for (auto _ : state) {
        s.controller->applyMapRotationAround({960, 540}, -1.0);
    }
}
BENCHMARK(BM_ApplyMapRotationAround)->Unit(benchmark::kMillisecond);

// Export's own work for a session with a 20 MiB map image and 36,000 raw fixes (10 h at 1 Hz):
// packing the package (snapshot, JSON, ZIP) and its atomic write to the chosen file. Warm
// repeated calls on one controller; the map bytes are random, as incompressible as a JPEG.
struct ExportFiles {
    FakeAppServices fake;
    QuietPorts ports;
    std::unique_ptr<FieldController> controller;
    std::filesystem::path folder;

    ExportFiles() {
        putCatalogue(fake.assets, 3);
        controller = std::make_unique<FieldController>(fake.services(), ports,
                                                       FieldLaunch{.scenarioId = "S01"});
        controller->start("en");
        std::string map(20u << 20, '\0');
        std::mt19937 random(7);
        for (char& c : map) {
            c = static_cast<char>(random());
        }
        folder = fake.folders.root() / "export";
        std::filesystem::create_directories(folder);
        writeFileAtomically(folder / "map_image.jpg", map);
        controller->setBackgroundFile(folder / "map_image.jpg");
        const Instant t0 = fake.clock.nowUtc();
        for (int i = 0; i < 36000; ++i) {
            TrackPoint p;
            p.lat = 60.0 + i * 1e-6;
            p.lon = 30.0 + i * 1e-6;
            p.t = t0 + i * 1s;
            controller->session().tracks.rawGps.push_back(p);
        }
        // The same session's JSON beside the image, for the command-line comparison.
        writeFileAtomically(folder / "session.json",
                            controller->captureKvtSnapshot().toJson().dump(2));
    }
};

void BM_ExportTwentyMiBMapTenHours(benchmark::State& state) {
    ExportFiles files;
    const std::filesystem::path target = files.folder / "exported.kvt";
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string package = files.controller->packKvtBytes();
        writeFileAtomically(target, package);
        bytes = package.size();
    }
    state.counters["packageMiB"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_ExportTwentyMiBMapTenHours)->Unit(benchmark::kMillisecond)->Iterations(5);

// The yardstick: `zip -1 -q out.kvt map_image.jpg session.json` on the same two files, a whole
// process per iteration.
void BM_ZipCommandOnTheSameFiles(benchmark::State& state) {
    ExportFiles files;
    const std::string command =
        "cd '" + files.folder.string() +
        "' && rm -f out.kvt && zip -1 -q out.kvt map_image.jpg session.json";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("zip failed or is not installed");
            return;
        }
    }
}
BENCHMARK(BM_ZipCommandOnTheSameFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace korvalt
