#include <gtest/gtest.h>

#include <cmath>

#include "core/geo/haversine.h"
#include "core/geo/image_viewport.h"
#include "core/geo/map_pan.h"
#include "core/geo/off_map_hint.h"

namespace korvalt {
namespace {

const ImageSize kViewportImage{1000, 500};
const ViewSize kView{800, 400};

TEST(MapPanTest, ClampKeepsTheMapOverTheView) {
    struct Case {
        PanOffset pan;
        double zoom;
        PanOffset expected;
    };
    const Case cases[] = {
        // At zoom 1 the fitted image exactly fills the view: no pan is possible.
        {{300, -250}, 1.0, {0, 0}},
        {{-1, 1}, 1.0, {0, 0}},
        // At zoom 2 the content is 1600 x 800: at most 400 and 200 each way.
        {{1000, -1000}, 2.0, {400, -200}},
        {{-123, 45}, 2.0, {-123, 45}},
        // Smaller than the view: stays centred.
        {{50, 50}, 0.5, {0, 0}},
    };
    for (const auto& c : cases) {
        const PanOffset got = clampMapPan(c.pan, kView, kViewportImage, c.zoom);
        EXPECT_EQ(got, c.expected) << c.pan.dx << "," << c.pan.dy << " zoom " << c.zoom;
    }
    // Sizes that are not positive leave the pan alone.
    EXPECT_EQ(clampMapPan({7, 8}, kView, {0, 500}, 2.0), (PanOffset{7, 8}));
    EXPECT_EQ(clampMapPan({7, 8}, {800, 0}, kViewportImage, 2.0), (PanOffset{7, 8}));
}

TEST(MapPanTest, PanToCenterPixel) {
    EXPECT_EQ(panToCenterPixel({0, 0}, kView, kViewportImage, 2.0), (PanOffset{400, 200}));
    EXPECT_EQ(panToCenterPixel({500, 250}, kView, kViewportImage, 2.0), (PanOffset{0, 0}));
    EXPECT_EQ(panToCenterPixel({600, 300}, kView, kViewportImage, 2.0), (PanOffset{-160, -80}));
    EXPECT_EQ(panToCenterPixel({600, 300}, kView, kViewportImage, 1.0), (PanOffset{0, 0}));
    // No image: the map stays centred rather than taking a pan of infinities.
    EXPECT_EQ(panToCenterPixel({600, 300}, kView, {0, 0}, 2.0), (PanOffset{0, 0}));
}

TEST(ImageViewportTest, FromLayout) {
    const ImageViewport v = ImageViewport::fromLayout(2.0, kViewportImage, -200, -100, kView);
    EXPECT_EQ(v.left, 100);
    EXPECT_EQ(v.top, 50);
    EXPECT_EQ(v.right, 500);
    EXPECT_EQ(v.bottom, 250);
    EXPECT_EQ(v.center(), (Pixel{300, 150}));

    // The view larger than the scaled image: the whole image shows.
    const ImageViewport whole = ImageViewport::fromLayout(0.5, kViewportImage, 10, 20, {900, 600});
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.right, 1000);
    EXPECT_EQ(whole.bottom, 500);
    // A scale not above 0 counts as 1.
    const ImageViewport unit = ImageViewport::fromLayout(0.0, kViewportImage, -200, -100, kView);
    EXPECT_EQ(unit.left, 200);
    EXPECT_EQ(unit.right, 1000);
}

const ImageViewport kViewport{100, 50, 500, 250};

TEST(OffMapHintTest, NearestEdge) {
    struct Case {
        Pixel pixel;
        Pixel expected;
    };
    const Case cases[] = {
        {{1200, 300}, {500, 250}},                          // outside: clamped into the rectangle
        {{0, 100}, {100, 100}},    {{300, 60}, {300, 50}},  // inside, nearest the top
        {{490, 150}, {500, 150}},                           // inside, nearest the right
        {{300, 245}, {300, 250}},                           // inside, nearest the bottom
        {{110, 60}, {100, 60}},                             // equally near left and top: left wins
        {{490, 240}, {500, 240}},  // equally near right and bottom: right wins
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearestViewportEdge(c.pixel, kViewport), c.expected)
            << c.pixel.x << "," << c.pixel.y;
    }
}

TEST(OffMapHintTest, RunnerOverlay) {
    const auto metres = [](double m) { return [m](const Pixel&) { return m; }; };

    // Outside and far: the hint from the border into the view.
    const GpsRunnerOverlay far = gpsPixelRunnerOverlay(metres(120), {1200, 300}, kViewport, 30);
    ASSERT_TRUE(far.edgeHint.has_value());
    EXPECT_FALSE(far.pixel.has_value());
    EXPECT_EQ(far.edgeHint->edge, (Pixel{500, 250}));
    const double n = std::hypot(700.0, 50.0);
    EXPECT_NEAR(far.edgeHint->tip.x, 500 - 700 / n * 30, 1e-9);
    EXPECT_NEAR(far.edgeHint->tip.y, 250 - 50 / n * 30, 1e-9);
    EXPECT_TRUE(kViewport.contains(far.edgeHint->tip));
    EXPECT_EQ(far.edgeHint->distanceM, 120);

    // Less than half a metre beyond the border: a marker on the border.
    const GpsRunnerOverlay near = gpsPixelRunnerOverlay(metres(0.3), {1200, 300}, kViewport, 30);
    EXPECT_EQ(near.pixel, (Pixel{500, 250}));
    EXPECT_FALSE(near.edgeHint.has_value());
    // Half a metre exactly is off the map: the hint, with its distance.
    const GpsRunnerOverlay half = gpsPixelRunnerOverlay(metres(0.5), {1200, 300}, kViewport, 30);
    ASSERT_TRUE(half.edgeHint.has_value());
    EXPECT_FALSE(half.pixel.has_value());
    EXPECT_EQ(half.edgeHint->distanceM, 0.5);

    // On the border counts as inside: the runner itself, and no hint.
    for (const Pixel p : {Pixel{100, 50}, Pixel{500, 250}, Pixel{300, 250}}) {
        const GpsRunnerOverlay in = gpsPixelRunnerOverlay(metres(120), p, kViewport, 30);
        EXPECT_EQ(in.pixel, p);
        EXPECT_FALSE(in.edgeHint.has_value());
        EXPECT_FALSE(buildOffMapPixelHint(metres(120), p, kViewport, 30).has_value());
    }
}

TEST(OffMapHintTest, HintDirectionFallbacksAndArrowLength) {
    const auto zero = [](const Pixel&) { return 0.0; };
    // Just outside, so edge and runner coincide within 1e-6: the arrow points to the centre.
    const auto h = buildOffMapPixelHint(zero, {500 + 1e-8, 150}, kViewport, 0);
    ASSERT_TRUE(h.has_value());
    EXPECT_NEAR(h->tip.x, 499, 1e-9);  // arrow length 0 counts as 1
    EXPECT_NEAR(h->tip.y, 150, 1e-9);

    // A viewport collapsed to a point just beside the runner: the arrow falls back to +x.
    const ImageViewport dot{10, 10, 10, 10};
    const auto d = buildOffMapPixelHint(zero, {10 + 1e-8, 10}, dot, 2);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->tip, (Pixel{12, 10}));
}

TEST(OffMapHintTest, GpsRunnerMeasuresOnTheGround) {
    // 1 px per metre, north up, the origin at pixel (300, 150).
    const GpsPoint origin{60, 25};
    const SimilarityTransform transform{origin, {300, 150}, 1.0, 0.0, origin};

    const GpsPoint inView = fromEnu({50, 20}, origin);
    const GpsRunnerOverlay in = gpsRunnerOverlay(inView, transform, kViewport, 30);
    ASSERT_TRUE(in.pixel.has_value());
    EXPECT_NEAR(in.pixel->x, 350, 1e-6);
    EXPECT_NEAR(in.pixel->y, 130, 1e-6);

    // 900 m east: 700 m beyond the right border at pixel (500, 150).
    const GpsPoint east = fromEnu({900, 0}, origin);
    const GpsRunnerOverlay out = gpsRunnerOverlay(east, transform, kViewport, 30);
    ASSERT_TRUE(out.edgeHint.has_value());
    EXPECT_NEAR(out.edgeHint->edge.x, 500, 1e-6);
    EXPECT_NEAR(out.edgeHint->edge.y, 150, 1e-6);
    EXPECT_NEAR(out.edgeHint->tip.x, 470, 1e-6);
    EXPECT_NEAR(out.edgeHint->distanceM, 700, 0.5);
    EXPECT_NEAR(out.edgeHint->distanceM, haversineM(east, transform.pixelToGps(out.edgeHint->edge)),
                1e-9);

    // A fraction of a metre beyond the border: a marker on the border.
    const GpsPoint justOut = fromEnu({200.3, 0}, origin);
    const GpsRunnerOverlay border = gpsRunnerOverlay(justOut, transform, kViewport, 30);
    ASSERT_TRUE(border.pixel.has_value());
    EXPECT_NEAR(border.pixel->x, 500, 1e-6);
}

}  // namespace
}  // namespace korvalt
