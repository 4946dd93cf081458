#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QTransform>

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "app/views/map_layer_canvas.h"

namespace korvalt {

// One drawn item of a cached layer, as frames are told apart: its two ends in map-image pixels
// (the same point twice for a dot or a line's corner) and its colour.
struct MapLayerItem {
    double ax = 0.0;
    double ay = 0.0;
    double bx = 0.0;
    double by = 0.0;
    std::uint32_t color = 0;
    bool operator==(const MapLayerItem&) const = default;
};

// What a cached layer draws, as the cache compares it from one frame to the next.
struct MapLayerContent {
    // Everything else that changes the picture as a whole: the zoom, colours and widths. The view
    // is the cache's own to compare, as a pan by whole pixels only moves the picture.
    std::vector<double> style;
    // The layer's items in drawing order, one list per kind (a track's corners, its pieces, its
    // dots). Items are compared place by place: an item drawn like the one at its place before
    // changes nothing, unless a neighbour or an item of its run of one colour changed.
    std::vector<std::vector<MapLayerItem>> lists;
    // How far an item's drawing reaches beyond its ends, in map-image pixels.
    double reach = 0.0;
};

// Which of a frame's calls a painter draws: all of them, all but its last ones (those that
// change as the placement arrow blinks, drawn over everything else), or only those.
enum class MapFramePart { whole, still, last };

// Layers that cost many strokes but rarely change (the tracks), kept from frame to frame as
// transparent pictures in device pixels and laid over the frame in their place. A layer whose
// style and lists are the same is reused as it is. When only some items changed, as a replay's
// playhead moving forward appends pieces and dots or moves the pace scale so that pieces along
// the track change colour, only the places around the items that came, went or changed (with
// their neighbours and the rest of their run of one colour) are cleared and painted again, on
// the painting threads, with every item of the new content that reaches them: Qt's rasteriser
// gives a pixel inside a clip the value an unclipped paint gives, so the layer stays the one
// painted whole. A view panned by whole device pixels with the same
// content moves the picture by as much and paints only the strips that came into view (and the
// items that changed) the same way: a whole-pixel move of every coordinate rasterises to the
// same pixels moved. Anything else paints the whole layer anew.
class MapLayerCache {
  public:
    // Draws a layer's content in map-image pixels on a painter whose transform takes the stage's
    // logical pixels to the layer's device pixels; with `recording`, keeps the calls there.
    using Paint = std::function<void(QPainter&, MapPaintOps* recording)>;

    // The layer `slot` brought up to date for `content`: `pixels` in size, drawn by `paint`
    // through `deviceView`, with `mapToDevice` taking map-image pixels to the layer's pixels.
    const QImage& layer(std::size_t slot, const QSize& pixels, const QTransform& deviceView,
                        const QTransform& mapToDevice, MapLayerContent content, const Paint& paint);

    // `base` with the layer `slot` laid over it, as a frame drawing that layer first over `base`
    // has them; kept while neither the base (by its cache key) nor the layer changed, so a
    // frame that repeats the last one's starts from it and blends the layer no more. `base` is
    // of the layer's size, premultiplied ARGB. None (a null image) right after a pan moved the
    // layer: a pan drag's frames differ each time, and the frame lays the layer over the base
    // itself in one pass where this picture would take a second; the next frame that repeats
    // makes it.
    const QImage& layerOverBase(std::size_t slot, const QImage& base);

    // The layer `slot`'s version, which changes with its picture; 0 before it has one.
    std::uint64_t version(std::size_t slot) const {
        return slot < slots_.size() && slots_[slot].valid ? slots_[slot].version : 0;
    }

    // A frame painted into `target` over `under`, through `view`. The frame's calls other than
    // its last ones (those that change as the placement arrow blinks) are kept as a still
    // picture while `key` (what those calls draw) and `under` (by its cache key) stay the same:
    // the first frame that repeats the last one's `key` paints that picture, and each further one
    // only draws its last calls over a copy of it. A frame that differs from the last one's, as
    // a replay's or a pan drag's does each time, is painted whole in one pass, where the picture
    // would take a second. `paintPart` paints a part of the frame into an image over a picture
    // of its size.
    using PaintPart = std::function<void(QImage& into, const QImage& over, MapFramePart part)>;
    template <class Key>
    void paintOverStillFrame(QImage& target, const QImage& under, const QTransform& view, Key key,
                             const PaintPart& paintPart) {
        const Key* kept = std::any_cast<Key>(&still_.key);
        const bool same = kept != nullptr && *kept == key;
        if (!same) {
            still_.key = std::move(key);
        }
        paintOverStillFrame(same, target, under, view, paintPart);
    }

    // Lets go of every layer's picture.
    void clear() {
        slots_.clear();
        over_ = {};
        still_ = {};
    }

    // How the last call to `layer` brought its layer up to date; for tests and benchmarks.
    enum class Update { reused, extended, shifted, repainted };
    Update lastUpdate() const { return lastUpdate_; }
    // What the last call to `paintOverStillFrame` did with the still picture; for tests and
    // benchmarks.
    enum class StillUse { none, painted, reused };
    StillUse lastStillUse() const { return lastStillUse_; }

  private:
    struct Slot {
        QImage image;
        MapLayerContent content;
        QTransform deviceView;
        bool valid = false;
        // Counts the picture's changes, so what was made from it knows when it is stale.
        std::uint64_t version = 0;
        // The version before the last change, and where that change was when it stayed in
        // place (none when the whole picture changed or moved).
        std::uint64_t previousVersion = 0;
        std::optional<QRegion> lastChange;
        // Whether the last change moved the picture with a pan.
        bool moved = false;
        // The picture's other buffer, which a pan moves the pixels into.
        QImage spare;
    };
    struct Over {
        QImage image;
        qint64 baseKey = 0;
        std::size_t slot = 0;
        std::uint64_t version = 0;
        bool valid = false;
    };
    struct Still {
        std::any key;
        qint64 under = 0;
        QTransform view;
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        qreal ratio = 1.0;
        QImage image;
        bool painted = false;
    };
    void paintOverStillFrame(bool sameKey, QImage& target, const QImage& under,
                             const QTransform& view, const PaintPart& paintPart);

    // A deque, so a layer handed out stays in place while later slots are added.
    std::deque<Slot> slots_;
    Over over_;
    Still still_;
    // Versions are never reused, even across slots let go by `clear`.
    std::uint64_t nextVersion_ = 0;
    Update lastUpdate_ = Update::repainted;
    StillUse lastStillUse_ = StillUse::none;
};

// Lays `layer`, in the device's own pixels, over what is drawn so far with source-over, or keeps
// the call in `recording` when one is given.
void drawMapLayerImage(QPainter& painter, const QImage& layer, MapPaintOps* recording);

// How far `now` moves everything `before` draws, when that is a move by whole device pixels,
// less than `bounds` in each direction, and the two transforms agree otherwise.
std::optional<QPoint> wholePixelShift(const QTransform& before, const QTransform& now,
                                      const QSize& bounds);

// Moves an image's pixels by `by`; what comes into view keeps stale pixels for the caller to
// paint. `by` is less than the image in each direction. The moved pixels are copied into `spare`
// on the painting threads, and the two swap: `image` and `spare` hold no shared data.
void shiftImagePixels(QImage& image, const QPoint& by, QImage& spare);

// The parts of a `size` picture moved by `by` that no old pixel covers.
QRegion exposedByShift(const QSize& size, const QPoint& by);

}  // namespace korvalt
