#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <numbers>

#include "app/field/field_controller.h"
#include "app/field/map_view.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/tests/support/quiet_field_ports.h"
#include "app/views/analysis_map_painter.h"
#include "app/views/map_layer_cache.h"
#include "bench/ui/all_threads_cpu.h"

// One frame of a replay in the play stage, as the map stage draws it at each 100 ms tick: the
// controller assembles the painter's input (`paintMapStage`) and the analysis painter paints it
// with `paintInto` over the cached map picture, the tracks kept in a layer cache, into a
// 1920 × 1080 frame. The session: a 10,000-point GPS-fact track, three 2,000-point compare
// tracks, 30 controls and the finish; every track shown, the replay playing with its runners at
// the head, the play settings at their defaults (pace colours, a tick dot every 10 s, runner
// disks). The playhead moves on one tick (× 14, a 840 s run in a minute) per iteration and the
// session is marked changed, as the replay's timer does. With the argument 0 the assembly alone,
// with 1 the whole frame; with 2 the whole frame again with the playhead still (a blink's
// repaint, the tracks' layers reused), for what painting costs besides the tracks' layers. Warm
// repeated frames; time is wall time (UseRealTime), the CPU column the calling thread's alone,
// all_threads_cpu_ms the whole process's per frame with the painting pool's threads.
namespace korvalt {
namespace {

using bench::AllThreadsCpu;

constexpr int kReplayMapWidth = 3000;
constexpr int kReplayMapHeight = 2000;
constexpr int kReplayControls = 30;
constexpr ViewSize kStage{1920, 1080};
constexpr double kTickSec = 0.1 * 14;

using NoWindow = QuietFieldPorts;

DecodedImage mapImage() {
    QImage image(kReplayMapWidth, kReplayMapHeight, QImage::Format_RGB32);
    image.fill(0xFFF4F1E6);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0xFF8D6E63), 3));
    for (int i = 0; i < 200; ++i) {
        painter.drawEllipse(QPointF(1500 + 900 * std::sin(i), 1000 + 700 * std::cos(i * 1.3)),
                            40.0 + i, 30.0 + i / 2.0);
    }
    painter.end();
    return DecodedImage{kReplayMapWidth, kReplayMapHeight,
                        std::make_shared<QtImagePixels>(std::move(image))};
}

// Start, controls and finish on a loop round the middle of the map.
std::vector<Pixel> coursePixels() {
    std::vector<Pixel> pixels;
    for (int i = 0; i <= kReplayControls + 1; ++i) {
        const double a = 2 * std::numbers::pi * i / (kReplayControls + 2);
        pixels.push_back({1500 + 900 * std::cos(a) + 80 * std::sin(5 * a),
                          1000 + 600 * std::sin(a) + 60 * std::cos(7 * a)});
    }
    return pixels;
}

// A run of `count` points along the course, `secondsPerPoint` apart, swaying by `phase`.
std::vector<PixelTrackPoint> runAlong(const std::vector<Pixel>& course, int count,
                                      double secondsPerPoint, double phase) {
    std::vector<PixelTrackPoint> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double f = double(i) / (count - 1) * double(course.size() - 1);
        const std::size_t leg = std::min(static_cast<std::size_t>(f), course.size() - 2);
        const double t = f - double(leg);
        const Pixel a = course[leg];
        const Pixel b = course[leg + 1];
        points.push_back({a.x + (b.x - a.x) * t + 15 * std::sin(i / 40.0 + phase),
                          a.y + (b.y - a.y) * t + 15 * std::cos(i / 55.0 + phase),
                          double(i) * secondsPerPoint});
    }
    return points;
}

void BM_ReplayFrame(benchmark::State& state) {
    FakeAppServices run;
    NoWindow window;
    FieldController controller(run.services(), window, FieldLaunch{});
    FieldSession& s = controller.session();
    s.map.image = mapImage();
    s.map.imageWidthPx = kReplayMapWidth;
    s.map.imageHeightPx = kReplayMapHeight;
    s.map.tip = Pixel{1500, 1000};
    // Every track is drawn through the analysis painter while the map-plan work is current.
    s.scenario.workMode = WorkMode::mapPlan;
    s.scenario.stage = FieldStage::play;
    const std::vector<Pixel> pixels = coursePixels();
    AnalysisCourse& course = s.course.analysisCourse;
    course.start = pixels.front();
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        AnalysisControl control;
        control.pixel = pixels[i];
        control.label = static_cast<int>(i);
        control.isFinish = i + 1 == pixels.size();
        course.controls.push_back(control);
    }
    s.tracks.modeTracks[WorkMode::gpsFact] =
        PixelTrack{PixelTrackSource::gps, runAlong(pixels, 10000, 0.1, 0.0)};
    for (int k = 0; k < 3; ++k) {
        s.show.compareTracks.push_back({FieldController::kComparePalette[k], std::to_string(k + 1),
                                        "R" + std::to_string(k + 1),
                                        runAlong(pixels, 2000, 0.5 + 0.02 * k, 1.0 + k)});
    }
    s.show.showTrackLine = true;
    s.show.playing = true;
    controller.setStageSize(kStage);
    applyZoom(s.map, kStage, 1.5);

    const MapLayout l = layout(s.map, kStage);
    const QSize stage(int(kStage.width), int(kStage.height));
    // The map as the stage keeps it: scaled once for the view.
    QImage base(stage, QImage::Format_ARGB32_Premultiplied);
    base.fill(0xFF303030);
    {
        QPainter p(&base);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(l.left, l.top, l.drawnWidth, l.drawnHeight), qtImage(*s.map.image));
    }
    QImage frame(stage, QImage::Format_ARGB32_Premultiplied);
    const QTransform pan = QTransform::fromTranslate(l.left, l.top);
    const QSizeF drawn(l.drawnWidth, l.drawnHeight);
    MapLayerCache cache;
    const double endSec = 999.9;
    double playhead = 60.0;

    const bool paints = state.range(0) != 0;
    const bool moves = state.range(0) != 2;
    auto paintFrame = [&] {
        FieldController::MapStagePaint paint = controller.paintMapStage();
        auto& in = std::get<AnalysisMapPainterInput>(paint);
        benchmark::DoNotOptimize(in.modeTracks.data());
        if (paints) {
            in.image = DecodedImage{};
            AnalysisMapPainter::paintInto(frame, base, pan, in, drawn, cache);
            benchmark::DoNotOptimize(frame.constBits());
        }
    };
    s.show.playTSec = playhead;
    paintFrame();
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        if (!moves) {
            paintFrame();
            continue;
        }
        playhead += kTickSec;
        if (playhead > endSec) {
            // The replay starts again; the cache paints its tracks anew once.
            playhead = 60.0;
        }
        s.show.playTSec = playhead;
        controller.noteSessionChanged();
        paintFrame();
    }
}
BENCHMARK(BM_ReplayFrame)
    ->ArgName("painted")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace korvalt
