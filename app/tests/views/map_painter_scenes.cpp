/*
 * Builds fixed map scenes for the analysis and canvas painters and renders them to images of a
 * chosen size and pixel ratio. Small helpers make a white map, a shared five-point course and
 * timed runs, and the scene builders fill a painter input from these, paired with a view origin in
 * map pixels. Rendering scales the zoom to the requested side, shifts the view by the origin and
 * then paints either through a QPainter or straight into the image. Nothing is random or kept
 * between calls, so the same arguments give the same input each time.
 */
#include "app/tests/views/map_painter_scenes.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

#include "app/scenario/corridor_session.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/views/analysis_map_painter.h"
#include "app/views/map_canvas_painter.h"
#include "core/geo/compare_tracks.h"
#include "core/geo/pace_along_track.h"

namespace korvalt::map_scenes {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDiameter = 16;
constexpr std::uint32_t kOwnTrack = 0xFFEF6C00;
constexpr std::uint32_t kCompareTrack = 0xFF8E24AA;
constexpr std::uint32_t kPlacement = 0xFF1E88E5;

// Start, three controls (one labelled 31) and the finish.
const std::vector<Pixel> kCoursePixels = {{30, 170}, {50, 60}, {140, 40}, {160, 130}, {100, 180}};

// Takes the inner points, indices 1 to 3, as controls and appends the last one as the finish, so
// `controls` holds four entries and the start lives apart. The label 31 lands on `controls[1]`, at
// (140, 40).
AnalysisCourse analysisCourse() {
    AnalysisCourse course;
    course.start = kCoursePixels[0];
    for (std::size_t i = 1; i + 1 < kCoursePixels.size(); ++i) {
        AnalysisControl control;
        control.pixel = kCoursePixels[i];
        if (i == 2) {
            control.label = 31;
        }
        course.controls.push_back(control);
    }
    AnalysisControl finish;
    finish.pixel = kCoursePixels.back();
    finish.isFinish = true;
    course.controls.push_back(finish);
    return course;
}

AnalysisMapPainterInput analysisBase(double zoom) {
    AnalysisMapPainterInput input;
    input.image = whiteMap();
    input.imageWidthPx = kMapSide;
    input.imageHeightPx = kMapSide;
    input.course = analysisCourse();
    input.circleDiameterPx = kDiameter;
    input.zoom = zoom;
    input.placementColor = kPlacement;
    return input;
}

// One split for each control between start and finish. Read as times from the start, the legs last
// 150, 250, 80 and 80 seconds, so the second is far slower than the third although both are about
// 92 pixels long.
CompareParticipant rival() {
    using std::chrono::seconds;
    CompareParticipant anna;
    anna.id = "anna";
    anna.athleteName = "Anna";
    anna.splits = {seconds(150), seconds(400), seconds(480)};
    anna.finishAt = seconds(560);
    return anna;
}

MapEntity placedEnd(Pixel at, bool fixedByGps) {
    MapEntity end;
    end.pixel = at;
    // Set in both cases, so the coordinates below are all that tells a fixed end from an unfixed
    // one.
    end.gpsFixedFromGpsMode = true;
    // A fix at (0, 0) is no position: the end counts as not tied to GPS.
    end.gps = fixedByGps ? GpsPoint{60.17, 24.94} : GpsPoint{};
    return end;
}

CourseState placedCourse(bool startFixed) {
    CourseState course;
    course.start = placedEnd(kCoursePixels[0], startFixed);
    ControlEntity first(1, kCoursePixels[1]);
    first.kpNumber = 31;
    first.labelAngleRad = kPi;  // to the left, clear of the leg
    ControlEntity second(2, kCoursePixels[2]);
    second.kpNumber = 45;
    // Left without a number, so the course has both numbered and unnumbered controls.
    ControlEntity third(3, kCoursePixels[3]);
    course.controls = {first, second, third};
    course.finish = placedEnd(kCoursePixels.back(), false);
    return course;
}

// Drops the times, so anything that needs them, such as pace segments or tick dots, has to be
// worked out from the timed points instead.
std::vector<Pixel> pixelsOf(const std::vector<PixelTrackPoint>& points) {
    std::vector<Pixel> pixels;
    for (const auto& p : points) {
        pixels.push_back({p.x, p.y});
    }
    return pixels;
}

}  // namespace

// A negative side becomes 0 for the QImage, while the returned `DecodedImage` still reports the
// width and height as they were passed in.
DecodedImage whiteMap(int width, int height) {
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    image.fill(Qt::white);
    return DecodedImage{width, height, std::make_shared<QtImagePixels>(std::move(image))};
}

// Emits one point per second along the straight legs, with a varying speed and a sideways sway so
// that the track looks run rather than ruled. `waypoints` must not be empty, and `pxPerSec` must
// be positive or the inner loop would not end. A waypoint repeated in a row adds no points,
// because its leg has length 0.
std::vector<PixelTrackPoint> runThrough(const std::vector<Pixel>& waypoints, double pxPerSec) {
    std::vector<PixelTrackPoint> points;
    double t = 0;
    for (std::size_t leg = 0; leg + 1 < waypoints.size(); ++leg) {
        const Pixel a = waypoints[leg];
        const Pixel b = waypoints[leg + 1];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // Unit normal of the leg, the direction in which the sway pushes the point.
        const double nx = -(b.y - a.y) / length;
        const double ny = (b.x - a.x) / length;
        for (double along = 0; along < length;) {
            // The second sine is 0 at the start of the leg and falls back to 0 towards its end, so
            // the track passes through the waypoints and strays at most 2 pixels between them.
            const double sway = 2.0 * std::sin(t / 4.0) * std::sin(kPi * along / length);
            points.push_back({a.x + (b.x - a.x) * along / length + nx * sway,
                              a.y + (b.y - a.y) * along / length + ny * sway, t});
            // The step swings between 0.55 and 1.45 times `pxPerSec`, which gives the pace colours
            // something to show. What overshoots the end of a leg is dropped: the next leg starts
            // exactly on its waypoint, a full second after the last point.
            along += pxPerSec * (1.0 + 0.45 * std::sin(t / 9.0));
            t += 1.0;
        }
    }
    // The loops stop short of the last waypoint, so it is added here. `t` has already moved on,
    // which keeps the times strictly rising.
    points.push_back({waypoints.back().x, waypoints.back().y, t});
    return points;
}

// Interpolates linearly between the two points around `tSec`. A time past the end gives the last
// point, and an empty track gives a default `Pixel`. A time before the first point is not clamped:
// with points at 0 and 1 seconds, -2 gives f = -2 and extends the first piece backwards.
Pixel positionAt(const std::vector<PixelTrackPoint>& points, double tSec) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].tSec >= tSec) {
            const PixelTrackPoint& a = points[i - 1];
            const PixelTrackPoint& b = points[i];
            // From the second piece on, the earlier point has already failed the test above, so
            // a.tSec < tSec <= b.tSec and the divisor is positive. For the first piece this relies
            // on the first two points having different times.
            const double f = (tSec - a.tSec) / (b.tSec - a.tSec);
            return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
        }
    }
    return points.empty() ? Pixel{} : Pixel{points.back().x, points.back().y};
}

// Direction of the chord from 2 seconds before to 2 seconds after, in radians with y growing
// downwards, so -π/2 points up the map. At the very start the earlier position is extrapolated,
// and at the end the later one stays on the last point, so both still give a direction. From 2
// seconds past the end both positions coincide and the result is 0.
double headingAt(const std::vector<PixelTrackPoint>& points, double tSec) {
    const Pixel a = positionAt(points, tSec - 2);
    const Pixel b = positionAt(points, tSec + 2);
    return std::atan2(b.y - a.y, b.x - a.x);
}

std::vector<ColoredPixelSegment> paceSegments(const std::vector<PixelTrackPoint>& points,
                                              std::optional<double> endSec, double metresPerPixel) {
    std::vector<ColoredPixelSegment> segments;
    // The bounds 4.0 and 8.0 go both into the pace calculation and into the colour scale below, so
    // change them together.
    for (const PaceSegment& s : paceAlongPixelTrack(points, endSec, metresPerPixel, 4.0, 8.0)) {
        // Pieces without a pace are left out, so the result may have gaps and need not cover the
        // whole track.
        if (s.pace) {
            segments.push_back({s.a, s.b, paceColorArgb(4.0, *s.pace, 8.0)});
        }
    }
    return segments;
}

AnalysisScene analysisOverprint(double zoom) {
    AnalysisMapPainterInput input = analysisBase(zoom);
    // The runner's own route choices, wide of the straight legs.
    const std::vector<PixelTrackPoint> own = runThrough({{30, 170},
                                                         {18, 110},
                                                         {50, 60},
                                                         {95, 22},
                                                         {140, 40},
                                                         {178, 80},
                                                         {160, 130},
                                                         {128, 172},
                                                         {100, 180}},
                                                        1.0);
    // Three quarters of the runner's own time. The rival is placed at this same moment rather than
    // at three quarters of their own run, so the two runners can be compared.
    const double playhead = own.back().tSec * 0.75;

    PaintedModeTrack mine;
    mine.points = own;
    mine.color = kOwnTrack;
    mine.playheadSec = playhead;
    mine.runnerPixel = positionAt(own, playhead);
    mine.headingRad = headingAt(own, playhead);
    mine.segments = paceSegments(own, playhead, 2.5);
    mine.label = "You";
    mine.tickDots = tickDotsAlongTrack(own, playhead, 30.0);
    mine.speedSegments = true;

    // The rival ran the straight legs, a few pixels beside the overprint so both show.
    std::vector<Pixel> beside;
    for (const Pixel& p : kCoursePixels) {
        beside.push_back({p.x - 6, p.y + 6});
    }
    const std::vector<PixelTrackPoint> theirs = comparePixelTrack(beside, rival(), std::nullopt);
    PaintedModeTrack anna;
    anna.points = theirs;
    anna.color = kCompareTrack;
    anna.playheadSec = playhead;
    anna.runnerPixel = positionAt(theirs, playhead);
    anna.headingRad = headingAt(theirs, playhead);
    anna.segments = paceSegments(theirs, playhead, 2.5);
    anna.label = "Anna";
    anna.speedSegments = true;
    anna.dimmed = true;
    anna.runnerDisk = true;
    // The runner's own track goes last: the cache tests take `modeTracks.back()` for its duration
    // and its segments.
    input.modeTracks = {anna, mine};

    // The selected index, the highlighted leg and the fit handles all refer to the shared course
    // points: index 1 among the controls is (140, 40), where the highlighted leg begins.
    input.selectedControlIndex = 1;
    input.highlightedLeg = std::pair{kCoursePixels[2], kCoursePixels[3]};
    input.highlightedLegLabel = "+0:42";
    input.startGpsBound = true;
    input.fitLockHandles = {{0, true, kCoursePixels[0]}, {4, false, kCoursePixels[4]}};
    input.offMapHint = OffMapEdgeHint{{0, 120}, {14, 120}, 126.5};
    // The origin is in map pixels and is multiplied by the final zoom when rendering. At zoom 2 on
    // a side twice `kMapSide` the zoom becomes 4, so 108 shifts the view by 432 logical pixels.
    return {input, zoom > 1 ? Pixel{108, 18} : Pixel{}};
}

AnalysisScene analysisOverlays() {
    AnalysisMapPainterInput input = analysisBase(1.0);
    // Clears the course that `analysisBase` put in, leaving the overlays to be drawn without it.
    input.course = {};
    input.rotationDeg = 30;
    input.rotationPivot = Pixel{100, 100};
    input.showNorthAxis = true;
    // Two bands that cross: their shared square must stay clear.
    ClearArea clear = segmentCorridorClearPath({30, 60}, {170, 60}, 14);
    const ClearArea down = segmentCorridorClearPath({100, 20}, {100, 180}, 14);
    // Both bands go into one `ClearArea`; they cross around (100, 60).
    clear.polygons.insert(clear.polygons.end(), down.polygons.begin(), down.polygons.end());
    input.corridorClearPath = clear;
    // The squares and crosses come with and without their optional labels, so both cases are
    // painted.
    input.landmarkSquares = {{{60, 110}, 0xFF1E88E5, 1.0, "A", std::nullopt},
                             {{140, 110}, 0xFF1E88E5, 1.0, std::nullopt, std::nullopt}};
    input.markingSquares = {{{60, 160}, 0xFF43A047, 1.2, "2", std::nullopt}};
    input.supportCrosses = {
        {{130, 150}, true, "112"}, {{150, 170}, false, "415"}, {{110, 180}, false, std::nullopt}};
    input.extraPolyline = std::vector<Pixel>{{20, 140}, {40, 125}, {25, 100}, {45, 85}};
    input.placementPixel = Pixel{170, 130};
    return {input, {}};
}

// Unlike the overlay scene, this one keeps the course from `analysisBase` under the fog. The
// placement mark at (40, 40) sits away from all the course points.
AnalysisScene analysisHomeRun() {
    AnalysisMapPainterInput input = analysisBase(1.0);
    input.homeRunFog = HomeRunFog{-kPi / 2, {100, 120}, 60};
    input.placementPixel = Pixel{40, 40};
    return {input, {}};
}

CanvasScene canvasTrail() {
    MapCanvasPainterInput input;
    input.image = whiteMap();
    input.course = placedCourse(true);
    input.circleDiameterPx = kDiameter;
    input.zoom = 1.0;
    input.placementColor = kPlacement;
    // The run stops at (150, 100), before the third control, as in a recording still under way.
    // Track pixels, segments, dots and the runner's position all derive from this one run, so they
    // agree with each other.
    const std::vector<PixelTrackPoint> run = runThrough(
        {{30, 170}, {22, 105}, {50, 60}, {100, 28}, {140, 40}, {168, 80}, {150, 100}}, 1.2);
    input.trackPixels = pixelsOf(run);
    // Coloured as far as the speeds are known; the rest of the trail shows grey.
    input.trailSegments = paceSegments(run, run.back().tSec * 0.7, 2.0);
    // No end time here: the dots follow the whole run, also past the 70 % where the coloured
    // segments stop.
    input.tickDots = tickDotsAlongTrack(run, std::nullopt, 30.0);
    input.segmentsOn = true;
    input.showTrack = true;
    input.runnerPixel = Pixel{run.back().x, run.back().y};
    input.showRunnerRing = true;
    input.landmarkSquares = {{{100, 110}, 0xFF6D4C41, 1.0, "L1", -kPi / 2},
                             {{60, 120}, 0xFF6D4C41, 1.2, "L2", std::nullopt}};
    input.mePixel = Pixel{120, 150};
    input.headingRad = -0.6;
    input.meColor = 0xFF00897B;
    input.accuracyRadiusPx = 18;
    return {input, {}};
}

CanvasScene canvasPlain() {
    MapCanvasPainterInput input;
    input.image = whiteMap();
    // Neither end is tied to GPS here, while `canvasTrail` has a fixed start.
    input.course = placedCourse(false);
    input.course.controls[1].pixel.reset();  // not placed yet: the legs go round it
    input.circleDiameterPx = kDiameter;
    input.zoom = 1.0;
    input.placementColor = kPlacement;
    input.trackPixels =
        pixelsOf(runThrough({{30, 170}, {45, 115}, {50, 60}, {120, 75}, {160, 130}}, 1.5));
    input.showTrack = true;
    input.placementPixel = Pixel{150, 60};
    input.mePixel = Pixel{110, 110};
    input.meColor = 0xFF00897B;
    input.offMapHint = OffMapEdgeHint{{110, 0}, {110, 14}, 12.6};
    return {input, {}};
}

namespace {

// Takes the input by value because the zoom is changed for this rendering only. The save and
// restore pair hands the caller's painter back with its own transform.
template <class Input>
void paintOn(QPainter& painter, Input input, Pixel viewOrigin, int side,
             void (*paint)(QPainter&, const Input&, const QSizeF&)) {
    const double grow = static_cast<double>(side) / kMapSide;
    // Has to come before the translation and the map size, which both use the scaled zoom. A scene
    // of zoom 1 on a side twice `kMapSide` is painted at zoom 2 and shows the same part of the
    // map.
    input.zoom *= grow;
    painter.save();
    painter.fillRect(QRectF(0, 0, side, side), QColor::fromRgba(kStageBackground));
    painter.translate(-viewOrigin.x * input.zoom, -viewOrigin.y * input.zoom);
    paint(painter, input, QSizeF(kMapSide * input.zoom, kMapSide * input.zoom));
    painter.restore();
}

// The pixels are uninitialised, so callers must fill the image before painting. With the ratio
// set, painters work in logical units: side 333 at ratio 2 has 666 pixels but is still 333 wide to
// them.
QImage sceneImage(int side, qreal ratio) {
    const int pixels = static_cast<int>(std::lround(side * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

// Counterpart of `paintOn` for painters that write into an image themselves: the view goes in as a
// transform instead of being set on a QPainter. The type of the pointer parameter picks the
// `paintInto` overload that takes neither a base image nor a cache.
template <class Input>
QImage renderIntoInBands(Input input, Pixel viewOrigin, int side, qreal ratio,
                         void (*paintInto)(QImage&, const QTransform&, const Input&,
                                           const QSizeF&)) {
    const double grow = static_cast<double>(side) / kMapSide;
    input.zoom *= grow;
    QImage image = sceneImage(side, ratio);
    // Fills every device pixel, whatever the rounding of the size, before the painter draws over
    // it.
    image.fill(kStageBackground);
    paintInto(image,
              QTransform::fromTranslate(-viewOrigin.x * input.zoom, -viewOrigin.y * input.zoom),
              input, QSizeF(kMapSide * input.zoom, kMapSide * input.zoom));
    return image;
}

template <class Scene>
QImage renderScene(const Scene& scene, int side, qreal ratio) {
    QImage image = sceneImage(side, ratio);
    // The background rectangle in `paintOn` is sized in logical units and may miss part of the
    // last row and column. Side 333 at ratio 1.5 is 499.5 device pixels, rounded to 500, so
    // without this fill the edge could show uninitialised memory.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintScene(painter, scene, side);
    // Ends painting before the image is returned, so no painter is still active on it when the
    // caller gets it.
    painter.end();
    return image;
}

}  // namespace

void paintScene(QPainter& painter, const AnalysisScene& scene, int side) {
    paintOn(painter, scene.input, scene.viewOrigin, side, &AnalysisMapPainter::paint);
}

void paintScene(QPainter& painter, const CanvasScene& scene, int side) {
    paintOn(painter, scene.input, scene.viewOrigin, side, &MapCanvasPainter::paint);
}

QImage render(const AnalysisScene& scene, int side, qreal ratio) {
    return renderScene(scene, side, ratio);
}

QImage render(const CanvasScene& scene, int side, qreal ratio) {
    return renderScene(scene, side, ratio);
}

QImage renderInBands(const AnalysisScene& scene, int side, qreal ratio) {
    return renderIntoInBands<AnalysisMapPainterInput>(scene.input, scene.viewOrigin, side, ratio,
                                                      &AnalysisMapPainter::paintInto);
}

QImage renderInBands(const CanvasScene& scene, int side, qreal ratio) {
    return renderIntoInBands<MapCanvasPainterInput>(scene.input, scene.viewOrigin, side, ratio,
                                                    &MapCanvasPainter::paintInto);
}

}  // namespace korvalt::map_scenes
