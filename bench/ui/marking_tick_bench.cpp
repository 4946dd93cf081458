#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <numbers>

#include "app/scenario/marking_session.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/view_models/map_painter_inputs.h"
#include "app/views/analysis_map_painter.h"

// One 100 ms tick of the marking runner (CP16) with the frame it repaints: the runner advanced
// along a 10,000-point planned track with 30 controls, the fog's half-disc rebuilt ahead of it,
// and the 1920 × 1080 view of a 4000 × 3000 map painted with the track and the fog. The half-disc
// is built here, as the track overlays will. Warm repeated ticks into the same image, one tick per
// iteration; a control reached is marked on the spot so the runner keeps moving. Wall time is the
// figure (the frame is painted in bands on the thread pool).
namespace korvalt {
namespace {

constexpr int kTickMapWidth = 4000;
constexpr int kTickMapHeight = 3000;
constexpr double kTickZoom = 1.5;
constexpr int kTickTrackPoints = 10000;
constexpr int kTickControls = 30;
constexpr double kViewRadiusPx = 180;

DecodedImage tickMapImage() {
    QImage image(kTickMapWidth, kTickMapHeight, QImage::Format_RGB32);
    image.fill(0xFFF4F1E6);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0xFF8D6E63), 3));
    for (int i = 0; i < 200; ++i) {
        painter.drawEllipse(QPointF(2000 + 900 * std::sin(i), 1500 + 700 * std::cos(i * 1.3)),
                            40.0 + i, 30.0 + i / 2.0);
    }
    painter.end();
    return DecodedImage{kTickMapWidth, kTickMapHeight,
                        std::make_shared<QtImagePixels>(std::move(image))};
}

// A loop round the middle of the map with a wiggle, one point every few pixels.
std::vector<Pixel> plannedTrack() {
    std::vector<Pixel> track;
    track.reserve(kTickTrackPoints);
    for (int i = 0; i < kTickTrackPoints; ++i) {
        const double a = 2 * std::numbers::pi * i / kTickTrackPoints;
        track.push_back({2000 + 800 * std::cos(a) + 40 * std::sin(23 * a),
                         1500 + 450 * std::sin(a) + 30 * std::cos(17 * a)});
    }
    return track;
}

AnalysisCourse courseOn(const std::vector<Pixel>& track) {
    AnalysisCourse course;
    course.start = track.front();
    for (int i = 1; i <= kTickControls; ++i) {
        AnalysisControl c;
        c.pixel = track[static_cast<std::size_t>(i * (kTickTrackPoints - 1) / (kTickControls + 1))];
        c.label = i;
        course.controls.push_back(c);
    }
    AnalysisControl finish;
    finish.pixel = track.back();
    finish.isFinish = true;
    course.controls.push_back(finish);
    return course;
}

// The half of the view disc that lies ahead of the runner, counter-clockwise on screen.
ClearArea halfDiscAhead(const TrackPose& pose, double radius) {
    ClearPolygon half;
    const double heading = std::atan2(pose.dirY, pose.dirX);
    constexpr int kSteps = 48;
    half.points.push_back(pose.point);
    for (int i = 0; i <= kSteps; ++i) {
        const double a = heading + std::numbers::pi / 2 - std::numbers::pi * i / kSteps;
        half.points.push_back(
            {pose.point.x + radius * std::cos(a), pose.point.y + radius * std::sin(a)});
    }
    ClearArea area;
    area.polygons.push_back(std::move(half));
    return area;
}

void BM_MarkingTickWithFrame(benchmark::State& state) {
    const std::vector<Pixel> track = plannedTrack();
    const AnalysisCourse course = courseOn(track);
    const MarkingDerived derived =
        deriveMarking(8.0, polylineOctileLength(track), kViewRadiusPx * 2.0);
    auto fresh = [&] {
        auto session = std::make_unique<MarkingSession>(derived, false,
                                                        buildMarkingTargets(course, track), track);
        session->setMoving(true);
        return session;
    };
    std::unique_ptr<MarkingSession> marking = fresh();

    AnalysisMapPainterInput input;
    input.image = tickMapImage();
    input.imageWidthPx = kTickMapWidth;
    input.imageHeightPx = kTickMapHeight;
    input.circleDiameterPx = 40;
    input.zoom = kTickZoom;
    input.course = course;
    PaintedModeTrack planned;
    for (std::size_t i = 0; i < track.size(); ++i) {
        planned.points.push_back({track[i].x, track[i].y, static_cast<double>(i)});
    }
    planned.color = 0xFF1E88E5;
    input.modeTracks.push_back(std::move(planned));

    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const QSizeF size(kTickMapWidth * kTickZoom, kTickMapHeight * kTickZoom);
    const QTransform pan =
        QTransform::fromTranslate(-(size.width() - 1920) / 2, -(size.height() - 1080) / 2);
    constexpr double kPace = 5.0;
    for (auto _ : state) {
        if (marking->tick(kPace) || marking->awaitingIndex()) {
            const MarkingTarget& t =
                marking->targets()[static_cast<std::size_t>(*marking->awaitingIndex())];
            marking->placeMark(t.pixel);
            marking->setMoving(true);
        }
        if (marking->isComplete()) {
            marking = fresh();
        }
        const std::optional<TrackPose> pose = pointOnTrackAt(marking->track(), marking->s());
        if (pose) {
            input.corridorClearPath = halfDiscAhead(*pose, kViewRadiusPx);
            input.modeTracks[0].runnerPixel = pose->point;
        }
        // In bands on the thread pool, as the map stage paints its frame.
        AnalysisMapPainter::paintInto(frame, pan, input, size);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_MarkingTickWithFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvalt
