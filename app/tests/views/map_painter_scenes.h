#pragma once

#include <QImage>
#include <QPainter>

#include <vector>

#include "app/view_models/map_painter_inputs.h"

// Small fixed scenes of the two map painters on a 200 × 200 white map, shared by the golden
// pictures, the pixel probes and the widget check. A scene is drawn into a square of any side:
// the zoom and the pan grow with the side, as a map stage's would when the window grows.
namespace korvalt::map_scenes {

inline constexpr int kMapSide = 200;
// Around the map image, so its edges show.
inline constexpr QRgb kStageBackground = 0xFF90A4AE;

// A white map image of the given size, decoded as the Qt image decoder would hand it over.
DecodedImage whiteMap(int width = kMapSide, int height = kMapSide);

struct AnalysisScene {
    AnalysisMapPainterInput input;
    // The map pixel at the view's top-left corner.
    Pixel viewOrigin;
};

struct CanvasScene {
    MapCanvasPainterInput input;
    Pixel viewOrigin;
};

// The course overprint with tracks, runners, handles and the off-map hint; at zoom 4 the view
// shows the selected control close up.
AnalysisScene analysisOverprint(double zoom);
// The map turned 30° with its north axis, corridor fog of two crossing bands, both kinds of
// squares, support crosses, an extra polyline and the placement arrow.
AnalysisScene analysisOverlays();
// The home-run fog over the course, open ahead of the runner.
AnalysisScene analysisHomeRun();
// The canvas with a grey trail under speed segments, a GPS-fixed start and an unfixed finish,
// the runner ring, labelled landmarks and the own position with its accuracy disk and heading.
CanvasScene canvasTrail();
// The canvas with the blue track alone, a control without a pixel, the placement arrow and the
// own position without accuracy or heading.
CanvasScene canvasPlain();

// Paints the scene into a `side` × `side` area of `painter`, over the stage background.
void paintScene(QPainter& painter, const AnalysisScene& scene, int side);
void paintScene(QPainter& painter, const CanvasScene& scene, int side);

// `side` is in logical pixels; the image has `ratio` device pixels to each.
QImage render(const AnalysisScene& scene, int side = kMapSide, qreal ratio = 1.0);
QImage render(const CanvasScene& scene, int side = kMapSide, qreal ratio = 1.0);
// The same pictures painted by the painters' banded `paintInto`.
QImage renderInBands(const AnalysisScene& scene, int side = kMapSide, qreal ratio = 1.0);
QImage renderInBands(const CanvasScene& scene, int side = kMapSide, qreal ratio = 1.0);

// A run through `waypoints`, one point a second, at a speed that swells and slows, swaying a
// little to the side.
std::vector<PixelTrackPoint> runThrough(const std::vector<Pixel>& waypoints, double pxPerSec);
// The runner's place at `tSec`, between the two points around it.
Pixel positionAt(const std::vector<PixelTrackPoint>& points, double tSec);
// The heading of the run at `tSec`.
double headingAt(const std::vector<PixelTrackPoint>& points, double tSec);
// Speed-coloured pieces of the run up to `endSec`.
std::vector<ColoredPixelSegment> paceSegments(const std::vector<PixelTrackPoint>& points,
                                              std::optional<double> endSec, double metresPerPixel);

}  // namespace korvalt::map_scenes
