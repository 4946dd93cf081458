#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <variant>

#include "app/field/field_controller.h"
#include "app/field/map_view.h"
#include "app/main/main_window.h"
#include "app/screens/field/field_screen.h"
#include "app/screens/field/map_stage_widget.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_decoder.h"
#include "base/atomic_file_writer.h"
#include "bench/ui/all_threads_cpu.h"

// The map frame of a running field screen: the map stage widget inside the main window, a
// 4000 × 3000 map loaded from a file, a 1 Hz GPS-fact track of 10,000 fixes replaying in speed
// colours with its georeference, a map-plan track, a start, 30 controls and a finish, the stage
// 1920 × 1080 with its banner, anchor panel and playback bar. Each iteration renders the stage
// into an ARGB32-premultiplied QImage of that size: the controller's assembly of the painter input,
// the painter, and the stage's chrome over it. Figures are warm repeated frames in one process
// unless a case says otherwise; time is wall time (UseRealTime), what the user waits for a
// frame, the CPU column the calling thread's alone, all_threads_cpu_ms the whole process's per
// frame with the painting pool's threads. Each case reports the median, mean, spread, least and
// most of nine runs (`medianOfRuns`); pin the process (taskset -c 0,1) for a two-core figure.
namespace korvalt {
namespace {

using bench::AllThreadsCpu;

constexpr int kMapWidth = 4000;
constexpr int kMapHeight = 3000;
constexpr int kControls = 30;
constexpr int kFixes = 10000;
constexpr QSize kStage(1920, 1080);
constexpr double kZoom = 2.0;
// The replay's head at the last fix: the whole run is drawn, as the heaviest frame of a replay.
constexpr double kPlaySec = kFixes - 1;
// Where the replay-tick case starts, a second at a time.
constexpr double kTickFromSec = 8000.0;

const Instant kT0 = Instant{} + std::chrono::hours(24 * 20000);

// A loop round the middle of the map that the course and both tracks follow.
Pixel loopAt(double f) {
    const double a = 2 * std::numbers::pi * f;
    return {2000 + 750 * std::cos(a) + 120 * std::sin(5 * a),
            1500 + 420 * std::sin(a) + 90 * std::cos(7 * a)};
}

std::filesystem::path writeMap(const std::filesystem::path& folder) {
    QImage image(kMapWidth, kMapHeight, QImage::Format_RGB32);
    image.fill(0xFFF4F1E6);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0xFF8D6E63), 3));
    for (int i = 0; i < 200; ++i) {
        painter.drawEllipse(QPointF(2000 + 900 * std::sin(i), 1500 + 700 * std::cos(i * 1.3)),
                            40.0 + i, 30.0 + i / 2.0);
    }
    painter.setPen(QPen(QColor(0xFF1E88E5), 5));
    for (int i = 0; i < 40; ++i) {
        painter.drawLine(QPointF(i * 100.0, 0), QPointF(i * 100.0 + 600, kMapHeight));
    }
    painter.end();
    const std::filesystem::path file = folder / "map_frame_bench_map.jpg";
    std::filesystem::create_directories(folder);
    image.save(QString::fromStdString(file.string()), "JPEG", 92);
    return file;
}

// The field screen in its window with the replay loaded, the stage 1920 × 1080.
struct RunningFieldScreen {
    RunningFieldScreen() {
        const AppServices f = fake.services();
        services = std::make_unique<AppServices>(AppServices{
            f.preferences, f.secrets, f.folders, f.clock, f.random, f.assignmentContext, f.assets,
            f.fileDialogs, decoder, f.share, f.urlLauncher, f.timers, f.backgroundWork, f.runHttp,
            f.makeHttpTransport, f.scenarioRegistryCache, f.scenarioCopyCache, f.sessionLogStore});
        window = std::make_unique<MainWindow>(*services);
        window->resize(kStage.width(), kStage.height() + 200);
        window->show();
        frames();
        screen = new FieldScreen(*services, FieldLaunch{});
        window->pushScreen(screen);
        frames();
        FieldController& c = screen->controller();
        c.setBackgroundFile(writeMap(fake.folders.root() / "picked"));
        frames();
        loadReplay();
        stage = window->findChild<MapStageWidget*>(QStringLiteral("mapStage"));
        if (stage == nullptr) {
            return;
        }
        // The window grows by what the top bar and the rest take, so the stage is full HD.
        for (int i = 0; i < 3 && stage->size() != kStage; ++i) {
            window->resize(window->size() + (kStage - stage->size()));
            frames();
        }
        applyZoom(session().map, *session().map.stageSize, kZoom);
        c.setBlinkListener([] {});
        frame.fill(Qt::black);
    }
    ~RunningFieldScreen() { window.reset(); }

    FieldController& controller() { return screen->controller(); }
    FieldSession& session() { return controller().session(); }

    void frames() {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            fake.timers.runFrame();
        }
    }

    void loadReplay() {
        FieldSession& s = session();
        SimilarityTransform transform;
        transform.originGps = {60.0, 30.0};
        transform.originPixel = {2000, 1500};
        transform.scale = 0.8;
        transform.referenceGps = transform.originGps;
        s.georef.transform = transform;
        s.tracks.gpsT0 = kT0;
        PixelTrack fact{PixelTrackSource::gps, {}};
        s.tracks.rawGps.clear();
        for (int i = 0; i < kFixes; ++i) {
            // Six laps at about 3 m/s, faster and slower as the sway runs with or against it.
            const Pixel p = loopAt(6.0 * i / kFixes);
            // Speed changes along the way, so the colours change.
            const Pixel at{p.x + 25 * std::sin(i / 40.0), p.y + 25 * std::cos(i / 55.0)};
            const GpsPoint gps = transform.pixelToGps(at);
            TrackPoint fix;
            fix.lat = gps.lat;
            fix.lon = gps.lon;
            fix.t = kT0 + std::chrono::seconds(i);
            s.tracks.rawGps.push_back(fix);
            fact.points.push_back({at.x, at.y, double(i)});
        }
        s.tracks.modeTracks[WorkMode::gpsFact] = std::move(fact);
        PixelTrack plan{PixelTrackSource::manualB, {}};
        AnalysisCourse& course = s.course.analysisCourse;
        course = {};
        course.start = loopAt(0.0);
        plan.points.push_back({course.start->x, course.start->y, 0.0});
        for (int i = 1; i <= kControls + 1; ++i) {
            AnalysisControl control;
            control.pixel = loopAt(double(i) / (kControls + 2));
            control.isFinish = i == kControls + 1;
            if (!control.isFinish) {
                control.label = i;
            }
            course.controls.push_back(control);
            plan.points.push_back({control.pixel.x, control.pixel.y, i * 300.0});
        }
        s.tracks.modeTracks[WorkMode::mapPlan] = std::move(plan);
        // The same course as placed on the map, which the GPS canvas draws.
        CourseState& placed = s.course.course;
        placed = {};
        placed.start.emplace().pixel = course.start;
        for (int i = 1; i <= kControls; ++i) {
            placed.controls.emplace_back(i, course.controls[std::size_t(i - 1)].pixel);
        }
        placed.finish.emplace().pixel = course.controls.back().pixel;
        s.scenario.workMode = WorkMode::gpsFact;
        s.scenario.stage = FieldStage::play;
        s.show.rgVizPrefs.speedColors = true;
        s.show.rgVizPrefs.tickSec = 60;
        s.show.playing = true;
        s.show.playTSec = kPlaySec;
        map().tip = loopAt(0.5);
        controller().invalidateMapOverlays();
        static_cast<FieldPorts&>(*screen).changed();
        frames();
    }

    FieldSession::MapView& map() { return session().map; }

    // Renders the stage as the window would, into the benchmark's frame.
    void render() {
        QPainter painter(&frame);
        stage->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }

    // Why the scene cannot be timed, or nothing when it can: the stage is full HD and the
    // assembled painter input holds the whole GPS track, the 30 controls, the start and the
    // finish.
    std::optional<std::string> checkScene() {
        if (stage == nullptr) {
            return "the field screen shows no map stage";
        }
        if (stage->size() != kStage) {
            return "the stage is not 1920 x 1080";
        }
        const FieldController::MapStagePaint paint = controller().paintMapStage();
        std::size_t trackPoints = 0;
        std::size_t controls = 0;
        bool start = false;
        bool finish = false;
        if (const auto* analysis = std::get_if<AnalysisMapPainterInput>(&paint)) {
            for (const PaintedModeTrack& track : analysis->modeTracks) {
                trackPoints = std::max(trackPoints, track.points.size());
            }
            start = analysis->course.start.has_value();
            for (const AnalysisControl& control : analysis->course.controls) {
                control.isFinish ? finish = true : ++controls;
            }
        } else {
            const auto& canvas = std::get<MapCanvasPainterInput>(paint);
            trackPoints = canvas.trackPixels.size();
            start = canvas.course.start.has_value();
            controls = canvas.course.controls.size();
            finish = canvas.course.finish.has_value();
        }
        if (trackPoints != kFixes || controls != kControls || !start || !finish) {
            return "the painter input lacks the track or the course: " +
                   std::to_string(trackPoints) + " points, " + std::to_string(controls) +
                   " controls" + (start ? "" : ", no start") + (finish ? "" : ", no finish");
        }
        return std::nullopt;
    }

    FakeAppServices fake;
    QtImageDecoder decoder;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<MainWindow> window;
    FieldScreen* screen = nullptr;
    MapStageWidget* stage = nullptr;
    QImage frame{kStage, QImage::Format_ARGB32_Premultiplied};
};

// Pixels of the frame that are not the map: the course, the tracks, the runners and the chrome.
// A frame that paints only the map (or nothing) has none of the course's magenta or the track's
// colours.
int overlayPixels(const QImage& frame) {
    int count = 0;
    for (int y = 0; y < frame.height(); y += 2) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); x += 2) {
            const QColor c = QColor::fromRgb(row[x]);
            count += c.hsvSaturation() > 120 && c.value() > 80 ? 1 : 0;
        }
    }
    return count * 4;
}

// Sets the scene up and skips the case with an error when it is not what the figure claims.
std::unique_ptr<RunningFieldScreen> sceneFor(benchmark::State& state) {
    auto scene = std::make_unique<RunningFieldScreen>();
    if (const auto problem = scene->checkScene()) {
        state.SkipWithError(problem->c_str());
        return nullptr;
    }
    scene->render();
    return scene;
}

// The blink's repaint: nothing moved since the last frame.
void BM_MapFrameRepeated(benchmark::State& state) {
    auto scene = sceneFor(state);
    if (!scene) {
        return;
    }
    // The frame as the user sees it, kept for a look; a frame without the overlays fails.
    const int painted = overlayPixels(scene->frame);
    const std::filesystem::path dir(KORVALT_SCREENSHOT_DIR);
    std::filesystem::create_directories(dir);
    scene->frame.save(QString::fromStdString((dir / "map_frame_1920x1080.png").string()));
    if (painted < 20000) {
        state.SkipWithError(
            ("the frame shows too little over the map: " + std::to_string(painted) + " pixels")
                .c_str());
        return;
    }
    state.counters["overlay_pixels"] = painted;
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        scene->render();
    }
}
BENCHMARK(BM_MapFrameRepeated)->Apply(bench::medianOfRuns);

// A pan drag's step of 8 pixels, to and fro, then the frame.
void BM_MapFramePanStep(benchmark::State& state) {
    auto scene = sceneFor(state);
    if (!scene) {
        return;
    }
    double step = 8.0;
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        scene->controller().onMapPan({step, step / 2});
        step = -step;
        scene->render();
    }
}
BENCHMARK(BM_MapFramePanStep)->Apply(bench::medianOfRuns);

// One replay tick of the 1 Hz track: the playhead a second on, a fix more of the track drawn.
void BM_MapFrameReplayTick(benchmark::State& state) {
    auto scene = sceneFor(state);
    if (!scene) {
        return;
    }
    FieldSession& s = scene->session();
    s.show.playTSec = kTickFromSec;
    scene->render();
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        s.show.playTSec += 1.0;
        if (s.show.playTSec > kPlaySec) {
            s.show.playTSec = kTickFromSec;
        }
        scene->render();
    }
}
BENCHMARK(BM_MapFrameReplayTick)->Apply(bench::medianOfRuns);

// Repeated frames at zoom 4, where most of the run is off the stage.
void BM_MapFrameZoom4(benchmark::State& state) {
    auto scene = sceneFor(state);
    if (!scene) {
        return;
    }
    FieldSession& s = scene->session();
    applyZoom(s.map, *s.map.stageSize, 4.0);
    scene->render();
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        scene->render();
    }
}
BENCHMARK(BM_MapFrameZoom4)->Apply(bench::medianOfRuns);

// A zoom step, in and out by a keyboard step about zoom 4, given to the stage as the zoom keys
// give it: the frame the user sees at once, the last full frame rescaled to the new view.
void zoomKey(MapStageWidget& stage, bool in) {
    QKeyEvent press(QEvent::KeyPress, in ? Qt::Key_Equal : Qt::Key_Minus, Qt::ControlModifier);
    QCoreApplication::sendEvent(&stage, &press);
}

void BM_MapFrameZoomStep(benchmark::State& state) {
    auto scene = sceneFor(state);
    if (!scene) {
        return;
    }
    FieldSession& s = scene->session();
    applyZoom(s.map, *s.map.stageSize, 4.0);
    scene->render();
    bool in = true;
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        zoomKey(*scene->stage, in);
        in = !in;
        scene->render();
    }
    if (!scene->stage->zoomSettling()) {
        state.SkipWithError("the zoom keys did not start a rescaled frame");
    }
}
BENCHMARK(BM_MapFrameZoomStep)->Apply(bench::medianOfRuns);

// The frame at full quality once a zoom step settled (the stage's settle timer runs the same
// call `kZoomSettleMs` after the last step): the map scaled again and the tracks stroked anew for
// the new scale.
void BM_MapFrameZoomSettled(benchmark::State& state) {
    auto scene = sceneFor(state);
    if (!scene) {
        return;
    }
    FieldSession& s = scene->session();
    applyZoom(s.map, *s.map.stageSize, 4.0);
    scene->render();
    bool in = true;
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        zoomKey(*scene->stage, in);
        in = !in;
        scene->stage->settleZoom();
        scene->render();
    }
}
BENCHMARK(BM_MapFrameZoomSettled)->Apply(bench::medianOfRuns);

// The first frame with cold caches: a new stage widget over the same running session (nothing
// scaled, no track layer kept) and a playhead the speed colours were never built for. The
// process itself is warm (fonts, the thread pool).
void BM_MapFrameFirstCold(benchmark::State& state) {
    auto scene = sceneFor(state);
    if (!scene) {
        return;
    }
    FieldSession& s = scene->session();
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        state.PauseTiming();
        auto stage = std::make_unique<MapStageWidget>(scene->controller());
        stage->resize(kStage);
        // Half a second back and forth: a head whose speed colours were not built last.
        s.show.playTSec = s.show.playTSec == kPlaySec ? kPlaySec - 0.5 : kPlaySec;
        state.ResumeTiming();
        QPainter painter(&scene->frame);
        stage->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(scene->frame.constBits());
        state.PauseTiming();
        stage.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MapFrameFirstCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace korvalt
