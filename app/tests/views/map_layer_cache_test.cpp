#include "app/views/map_layer_cache.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/tests/views/map_painter_scenes.h"
#include "app/views/analysis_map_painter.h"
#include "app/views/map_canvas_painter.h"
#include "core/geo/pace_along_track.h"

namespace korvalt {
namespace {

int largestChannelDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

// A track laid over the frame instead of stroked into it rounds its blending once more: a few
// levels on anti-aliased pixels, as the bands allow.
constexpr int kRoundingStep = 4;

// A stage of `side` logical pixels at `ratio`, as the map stage keeps one: the same target from
// frame to frame over a base of the stage background.
struct Stage {
    int side = 0;
    qreal ratio = 1.0;
    QImage base;
    QImage target;
    MapLayerCache cache;

    Stage(int s, qreal r) : side(s), ratio(r) {
        const int pixels = static_cast<int>(std::lround(side * ratio));
        base = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        base.setDevicePixelRatio(ratio);
        base.fill(map_scenes::kStageBackground);
        target = QImage(base.size(), base.format());
        target.setDevicePixelRatio(ratio);
    }

    template <class Input>
    QTransform view(const Input& input, Pixel origin) const {
        return QTransform::fromTranslate(-origin.x * input.zoom, -origin.y * input.zoom);
    }

    template <class Painter, class Input>
    QImage uncached(const Input& input, Pixel origin) const {
        QImage image(base.size(), base.format());
        image.setDevicePixelRatio(ratio);
        Painter::paintInto(image, base, view(input, origin), input, mapSize(input));
        return image;
    }

    template <class Painter, class Input>
    const QImage& cached(const Input& input, Pixel origin) {
        Painter::paintInto(target, base, view(input, origin), input, mapSize(input), cache);
        return target;
    }

    template <class Input>
    static QSizeF mapSize(const Input& input) {
        return {map_scenes::kMapSide * input.zoom, map_scenes::kMapSide * input.zoom};
    }
};

// The replay at `sec`: every track drawn up to it, with its pieces, dots and runner.
void playTo(AnalysisMapPainterInput& input, double sec) {
    for (PaintedModeTrack& track : input.modeTracks) {
        track.playheadSec = sec;
        track.segments = map_scenes::paceSegments(track.points, sec, 2.5);
        if (!track.dimmed) {
            track.tickDots = tickDotsAlongTrack(track.points, sec, 30.0);
        }
        track.runnerPixel = map_scenes::positionAt(track.points, sec);
        track.headingRad = map_scenes::headingAt(track.points, sec);
    }
}

// Frames of the analysis map through the cache, one after another on the same stage, draw what
// the frame painted without it draws: an unchanged scene reuses the tracks, a playhead moving
// forward extends them, one moving back, a zoom and a pan paint them anew.
TEST(MapLayerCacheTest, AnalysisFramesThroughTheCacheDrawTheUncachedFrames) {
    for (const qreal ratio : {1.0, 2.0}) {
        Stage stage(333, ratio);
        map_scenes::AnalysisScene scene = map_scenes::analysisOverprint(1.0);
        AnalysisMapPainterInput input = scene.input;
        input.zoom = 333.0 / map_scenes::kMapSide;
        const double end = input.modeTracks.back().points.back().tSec;
        const Pixel origin = scene.viewOrigin;
        const auto check = [&](const std::string& step,
                               std::optional<MapLayerCache::Update> expected, Pixel at) {
            const QImage& cached = stage.cached<AnalysisMapPainter>(input, at);
            if (expected) {
                EXPECT_EQ(stage.cache.lastUpdate(), *expected) << step << " ×" << ratio;
            }
            EXPECT_LE(
                largestChannelDifference(cached, stage.uncached<AnalysisMapPainter>(input, at)),
                kRoundingStep)
                << step << " ×" << ratio;
            return cached.copy();
        };

        playTo(input, end * 0.4);
        const QImage first = check("first frame", MapLayerCache::Update::repainted, origin);
        check("unchanged", MapLayerCache::Update::reused, origin);
        // One second at a time, as a replay steps; then a long stride.
        for (int step = 1; step <= 3; ++step) {
            playTo(input, end * 0.4 + step);
            check("forward " + std::to_string(step), MapLayerCache::Update::extended, origin);
        }
        playTo(input, end * 0.8);
        const QImage later = check("far forward", MapLayerCache::Update::extended, origin);
        // The frames did change: a cache that kept the first tracks would be caught.
        EXPECT_GT(largestChannelDifference(first, later), 64) << ratio;
        playTo(input, end * 0.3);
        // Half the run taken away: cleared around it or painted anew, as the area decides.
        check("back", std::nullopt, origin);
        playTo(input, end * 0.3 + 1);
        check("forward after back", MapLayerCache::Update::extended, origin);
        input.zoom *= 1.5;
        check("zoom", MapLayerCache::Update::repainted, origin);
        check("pan", MapLayerCache::Update::repainted, {origin.x + 7.3, origin.y + 3.1});
        input.modeTracks.front().color = 0xFF2E7D32;
        check("colour", MapLayerCache::Update::repainted, {origin.x + 7.3, origin.y + 3.1});
    }
}

// A view panned by whole device pixels moves the kept tracks and paints only the strips that
// came into view, alone or with a replay step on top; a pan by a fraction of a pixel paints
// them anew. Every frame is the one painted without the cache.
TEST(MapLayerCacheTest, AWholePixelPanMovesTheKeptTracks) {
    for (const qreal ratio : {1.0, 2.0}) {
        Stage stage(333, ratio);
        map_scenes::AnalysisScene scene = map_scenes::analysisOverprint(1.0);
        AnalysisMapPainterInput input = scene.input;
        input.zoom = 2.0 * 333.0 / map_scenes::kMapSide;
        // As the stage paints: the map is in the base, so frames start from the base with the
        // tracks kept over it.
        input.image = DecodedImage{};
        const double end = input.modeTracks.back().points.back().tSec;
        Pixel at = scene.viewOrigin;
        // Moves the view by (dx, dy) logical pixels.
        const auto pan = [&](double dx, double dy) {
            at = {at.x + dx / input.zoom, at.y + dy / input.zoom};
        };
        playTo(input, end * 0.5);
        const QImage first = stage.cached<AnalysisMapPainter>(input, at).copy();
        struct Step {
            const char* what;
            double dx;
            double dy;
            double playSec;
            MapLayerCache::Update expected;
        };
        for (const Step& step : {
                 Step{"right", 17, 0, 0, MapLayerCache::Update::shifted},
                 Step{"up and left", -40, -9, 0, MapLayerCache::Update::shifted},
                 Step{"pan and replay step", 5, 31, 1, MapLayerCache::Update::shifted},
                 Step{"replay step", 0, 0, 1, MapLayerCache::Update::extended},
                 Step{"a fraction", 0.25, 0, 0, MapLayerCache::Update::repainted},
                 Step{"beyond the stage", 400, 0, 0, MapLayerCache::Update::repainted},
             }) {
            pan(step.dx, step.dy);
            if (step.playSec > 0) {
                playTo(input, input.modeTracks.front().playheadSec.value_or(0) + step.playSec);
            }
            const QImage& cached = stage.cached<AnalysisMapPainter>(input, at);
            EXPECT_EQ(stage.cache.lastUpdate(), step.expected) << step.what << " ×" << ratio;
            EXPECT_LE(
                largestChannelDifference(cached, stage.uncached<AnalysisMapPainter>(input, at)),
                kRoundingStep)
                << step.what << " ×" << ratio;
        }
        EXPECT_GT(largestChannelDifference(first, stage.target), 64) << ratio;
    }
}

// A replay step without a map scale moves the middle pace the colours are scaled by, so pieces
// anywhere along the track may take another colour while the rest keep theirs: only the places
// around them are painted again, and a piece that went back to its colour is painted again too.
// Every frame is the one painted without the cache.
TEST(MapLayerCacheTest, PiecesRecolouredAlongTheTrackDrawTheUncachedFrames) {
    for (const qreal ratio : {1.0, 2.0}) {
        Stage stage(333, ratio);
        map_scenes::AnalysisScene scene = map_scenes::analysisOverprint(1.0);
        AnalysisMapPainterInput input = scene.input;
        input.zoom = 333.0 / map_scenes::kMapSide;
        input.image = DecodedImage{};
        const Pixel at = scene.viewOrigin;
        playTo(input, input.modeTracks.back().points.back().tSec * 0.7);
        stage.cached<AnalysisMapPainter>(input, at);
        std::vector<ColoredPixelSegment>& pieces = input.modeTracks.back().segments;
        ASSERT_GT(pieces.size(), 30u);
        const std::vector<ColoredPixelSegment> before = pieces;
        const auto recolour = [&](std::size_t every, std::uint32_t color) {
            for (std::size_t i = 3; i < pieces.size(); i += every) {
                pieces[i].color = color;
            }
        };
        struct Step {
            const char* what;
            std::size_t every;
            std::uint32_t color;
        };
        for (const Step& step :
             {Step{"one piece in three", 3, 0xF2FF9800}, Step{"a few pieces", 17, 0xF21E88E5},
              Step{"back to their colours", 0, 0}}) {
            if (step.every == 0) {
                pieces = before;
            } else {
                recolour(step.every, step.color);
            }
            const QImage& cached = stage.cached<AnalysisMapPainter>(input, at);
            EXPECT_LE(
                largestChannelDifference(cached, stage.uncached<AnalysisMapPainter>(input, at)),
                kRoundingStep)
                << step.what << " ×" << ratio;
        }
        // A single piece: the track is not painted again as a whole.
        pieces[pieces.size() / 2].color = 0xF2000000;
        const QImage& cached = stage.cached<AnalysisMapPainter>(input, at);
        EXPECT_EQ(stage.cache.lastUpdate(), MapLayerCache::Update::extended) << ratio;
        EXPECT_LE(largestChannelDifference(cached, stage.uncached<AnalysisMapPainter>(input, at)),
                  kRoundingStep)
            << ratio;
    }
}

// The canvas keeps the recorded track under the course and its speed segments over it; both
// grow at their ends as the recording goes on.
TEST(MapLayerCacheTest, CanvasFramesThroughTheCacheDrawTheUncachedFrames) {
    Stage stage(333, 1.0);
    const map_scenes::CanvasScene scene = map_scenes::canvasTrail();
    const MapCanvasPainterInput whole = scene.input;
    MapCanvasPainterInput input = whole;
    input.zoom = 333.0 / map_scenes::kMapSide;
    const auto upTo = [&](double share) {
        const auto keep = [share](auto items) {
            items.resize(static_cast<std::size_t>(std::floor(items.size() * share)));
            return items;
        };
        input.trackPixels = keep(whole.trackPixels);
        input.trailSegments = keep(whole.trailSegments);
        input.tickDots = keep(whole.tickDots);
    };
    Pixel origin = scene.viewOrigin;
    const auto check = [&](const char* step) {
        EXPECT_LE(largestChannelDifference(stage.cached<MapCanvasPainter>(input, origin),
                                           stage.uncached<MapCanvasPainter>(input, origin)),
                  kRoundingStep)
            << step;
        return stage.cache.lastUpdate();
    };
    upTo(0.5);
    EXPECT_EQ(check("first frame"), MapLayerCache::Update::repainted);
    EXPECT_EQ(check("unchanged"), MapLayerCache::Update::reused);
    upTo(0.6);
    EXPECT_EQ(check("forward"), MapLayerCache::Update::extended);
    upTo(0.4);
    check("back");
    input.segmentsOn = false;
    EXPECT_EQ(check("segments off"), MapLayerCache::Update::repainted);
    input.zoom *= 0.75;
    EXPECT_EQ(check("zoom"), MapLayerCache::Update::repainted);
    // Both layers move with a whole-pixel pan, the trail over the course as the track under it.
    for (const Pixel by : {Pixel{23, -11}, Pixel{-7, 30}}) {
        origin = {origin.x + by.x / input.zoom, origin.y + by.y / input.zoom};
        EXPECT_EQ(check("pan"), MapLayerCache::Update::shifted);
    }
}

// The blink repaints the marks in the placement colour over the rest of the frame as the last
// frame left it, once a frame repeats the last one's other calls; each such frame is the one a
// fresh stage paints in one pass, and any change under the marks paints the frame whole again.
// As the map stage paints them: the map image already in the base.
template <class Painter, class Input, class Change>
void checkBlinkFrames(const std::string& scene, Input input, const Change& changeUnderMarks) {
    input.image = DecodedImage{};
    input.zoom = 333.0 / map_scenes::kMapSide;
    Stage stage(333, 2.0);
    const Pixel origin{0, 0};
    using Still = MapLayerCache::StillUse;
    const auto check = [&](const std::string& step, Still expected) {
        const QImage frame = stage.cached<Painter>(input, origin).copy();
        EXPECT_EQ(stage.cache.lastStillUse(), expected) << scene << ": " << step;
        Stage fresh(333, 2.0);
        EXPECT_EQ(largestChannelDifference(frame, fresh.cached<Painter>(input, origin)), 0)
            << scene << ": " << step;
        return frame;
    };
    input.placementColor = 0xFFFF0000;
    const QImage red = check("first frame", Still::none);
    input.placementColor = 0xFFFF6D00;
    const QImage orange = check("first blink", Still::painted);
    // The marks did change colour: a frame that kept them would be caught.
    EXPECT_GT(largestChannelDifference(red, orange), 64) << scene;
    input.placementColor = 0xFFFF0000;
    check("second blink", Still::reused);
    changeUnderMarks(input);
    check("changed under the marks", Still::none);
    check("unchanged again", Still::painted);
    input.zoom *= 1.25;
    check("zoom", Still::none);
}

TEST(MapLayerCacheTest, BlinkFramesDrawOnlyTheBlinkingMarksOverTheKeptFrame) {
    checkBlinkFrames<AnalysisMapPainter>(
        "analysis overlays", map_scenes::analysisOverlays().input,
        [](AnalysisMapPainterInput& input) { input.landmarkSquares.front().pixel.x += 9; });
    AnalysisMapPainterInput course = map_scenes::analysisOverprint(1.0).input;
    course.placementPixel = course.course.controls.front().pixel;
    checkBlinkFrames<AnalysisMapPainter>(
        "analysis course", course,
        [](AnalysisMapPainterInput& input) { input.course.controls.front().pixel.y += 9; });
    checkBlinkFrames<MapCanvasPainter>(
        "canvas", map_scenes::canvasPlain().input,
        [](MapCanvasPainterInput& input) { input.course.controls.front().pixel->x += 9; });
}

}  // namespace
}  // namespace korvalt
