#include "app/views/map_layer_cache.h"

#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/views/map_frame_bands.h"

namespace korvalt {

namespace {

// Items whose drawing may differ between `before` and `now`. Lists are compared place by place:
// an item that differs changes its own drawing and, through the cap or join they share, its
// neighbours'; and as pieces of one colour joined end to end are stroked as one line, the rest of
// the run of one colour it was or is in. Items at the same place that are equal, away from any
// change, draw the same pixels. A list that grew or shrank differs from its shorter length on.
void addChanged(const std::vector<MapLayerItem>& before, const std::vector<MapLayerItem>& now,
                std::vector<const MapLayerItem*>& changed) {
    const std::size_t common = std::min(before.size(), now.size());
    const std::size_t longest = std::max(before.size(), now.size());
    const auto runGoesOn = [](const std::vector<MapLayerItem>& list, std::size_t i) {
        return i < list.size() && list[i].color == list[i - 1].color;
    };
    // The first place not yet taken, so no item is taken twice.
    std::size_t next = 0;
    const auto take = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = std::max(from, next); i < to; ++i) {
            if (i < before.size()) {
                changed.push_back(&before[i]);
            }
            if (i < now.size()) {
                changed.push_back(&now[i]);
            }
        }
        next = std::max(next, to);
    };
    for (std::size_t i = 0; i < longest; ++i) {
        if (i < common && before[i] == now[i]) {
            continue;
        }
        if (i >= common) {
            take(i > 0 ? i - 1 : 0, longest);
            return;
        }
        std::size_t end = i + 1;
        while (end < longest && (runGoesOn(before, end) || runGoesOn(now, end))) {
            ++end;
        }
        take(i > 0 ? i - 1 : 0, std::min(longest, end + 1));
        // The item after the run was taken as a neighbour; it is still compared in its turn.
        i = end - 1;
    }
}

// Changed boxes are gathered on a grid of tiles this many device pixels wide: one changed piece
// after another along a recoloured track would make a region of thousands of small rectangles,
// and a region grows by one rectangle at a cost that rises with its size.
constexpr int kTile = 16;

// The tiles of a picture that a change touches.
class TileMask {
  public:
    explicit TileMask(const QSize& pixels)
        : pixels_(pixels),
          columns_((pixels.width() + kTile - 1) / kTile),
          rows_((pixels.height() + kTile - 1) / kTile),
          tiles_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0) {}

    // Marks the tiles under `rect`, which lies inside the picture.
    void add(const QRect& rect) {
        if (rect.isEmpty()) {
            return;
        }
        for (int row = rect.top() / kTile; row <= rect.bottom() / kTile; ++row) {
            char* const line = tiles_.data() + static_cast<std::size_t>(row) * columns_;
            std::fill(line + rect.left() / kTile, line + rect.right() / kTile + 1, char(1));
        }
    }

    // The marked tiles as one region, cut to the picture, and the pixels it covers.
    QRegion region(qint64& area) const {
        // One band per row of tiles, each made of runs of marked tiles: sorted, of one height,
        // apart from one another, as a region keeps its rectangles.
        std::vector<QRect> rects;
        area = 0;
        for (int row = 0; row < rows_; ++row) {
            const char* const line = tiles_.data() + static_cast<std::size_t>(row) * columns_;
            for (int column = 0; column < columns_;) {
                if (line[column] == 0) {
                    ++column;
                    continue;
                }
                const int first = column;
                while (column < columns_ && line[column] != 0) {
                    ++column;
                }
                const QRect rect =
                    QRect(first * kTile, row * kTile, (column - first) * kTile, kTile)
                        .intersected(QRect(QPoint(0, 0), pixels_));
                area += qint64(rect.width()) * rect.height();
                rects.push_back(rect);
            }
        }
        QRegion region;
        if (!rects.empty()) {
            region.setRects(rects.data(), static_cast<int>(rects.size()));
        }
        return region;
    }

  private:
    QSize pixels_;
    int columns_;
    int rows_;
    std::vector<char> tiles_;
};

bool finiteItem(const MapLayerItem& item) {
    return std::isfinite(item.ax) && std::isfinite(item.ay) && std::isfinite(item.bx) &&
           std::isfinite(item.by);
}

}  // namespace

const QImage& MapLayerCache::layer(std::size_t slot, const QSize& pixels,
                                   const QTransform& deviceView, const QTransform& mapToDevice,
                                   MapLayerContent content, const Paint& paint) {
    if (slots_.size() <= slot) {
        slots_.resize(slot + 1);
    }
    Slot& s = slots_[slot];
    const QRect whole(QPoint(0, 0), pixels);
    bool repaint = !s.valid || s.image.size() != pixels || s.content.style != content.style ||
                   s.content.reach != content.reach ||
                   s.content.lists.size() != content.lists.size() || !std::isfinite(content.reach);
    std::optional<QPoint> shift;
    if (!repaint && s.deviceView != deviceView) {
        shift = wholePixelShift(s.deviceView, deviceView, pixels);
        repaint = !shift;
    }
    // What came into view with a pan, and what the changed items cover.
    QRegion exposed;
    QRegion dirty;
    if (!repaint) {
        std::vector<const MapLayerItem*> changed;
        for (std::size_t i = 0; i < content.lists.size(); ++i) {
            addChanged(s.content.lists[i], content.lists[i], changed);
        }
        if (changed.empty() && !shift) {
            lastUpdate_ = Update::reused;
            return s.image;
        }
        const double r = content.reach;
        qint64 area = 0;
        if (shift) {
            // The old picture moved along; only what came into view is missing. Items that
            // changed are boxed below in the new view, where the moved picture now has them.
            exposed = exposedByShift(pixels, *shift);
            for (const QRect& strip : exposed) {
                area += qint64(strip.width()) * strip.height();
            }
        }
        TileMask tiles(pixels);
        for (const MapLayerItem* item : changed) {
            // Items that are not finite draw nothing.
            if (!finiteItem(*item)) {
                continue;
            }
            const QRectF box(
                QPointF(std::min(item->ax, item->bx) - r, std::min(item->ay, item->by) - r),
                QPointF(std::max(item->ax, item->bx) + r, std::max(item->ay, item->by) + r));
            // Two device pixels of slack for anti-aliasing, as the canvas gives every shape.
            tiles.add(
                mapToDevice.mapRect(box).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(whole));
        }
        qint64 dirtyArea = 0;
        dirty = tiles.region(dirtyArea);
        area += dirtyArea;
        // Past a third of the layer, clipping saves little over painting it whole in bands.
        repaint = area * 3 > qint64(pixels.width()) * pixels.height();
    }
    s.content = std::move(content);
    s.deviceView = deviceView;
    s.valid = true;
    s.previousVersion = s.version;
    s.version = ++nextVersion_;
    s.lastChange.reset();
    s.moved = false;
    if (repaint) {
        if (s.image.size() != pixels || s.image.format() != QImage::Format_ARGB32_Premultiplied) {
            s.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        }
        s.image.fill(Qt::transparent);
        MapFrameBands::paintRecorded(s.image, nullptr, deviceView,
                                     [&](QPainter& recorder, MapPaintOps& ops) {
                                         recorder.setRenderHint(QPainter::Antialiasing, true);
                                         paint(recorder, &ops);
                                     });
        lastUpdate_ = Update::repainted;
        return s.image;
    }
    if (shift) {
        shiftImagePixels(s.image, *shift, s.spare);
        s.moved = true;
    }
    const auto repaintUnder = [&](const QRegion& clip) {
        QPainter painter(&s.image);
        painter.setClipRegion(clip);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(whole, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setTransform(deviceView);
        painter.setRenderHint(QPainter::Antialiasing, true);
        paint(painter, nullptr);
    };
    // Each strip on its own: the canvas skips every item that misses the clip's bounding box,
    // which for the two strips of a diagonal pan together would be the whole layer.
    for (const QRect& strip : exposed) {
        repaintUnder(strip);
    }
    dirty -= exposed;
    // Worked out once, for the items that reach the region's bounds, and painted again on the
    // painting threads, each band under its part of the region only: a replay step recolouring
    // pieces all along the track leaves a region as long as the track.
    MapFrameBands::repaintRecorded(s.image, dirty, deviceView,
                                   [&](QPainter& recorder, MapPaintOps& ops) {
                                       recorder.setRenderHint(QPainter::Antialiasing, true);
                                       paint(recorder, &ops);
                                   });
    if (!shift) {
        s.lastChange = dirty;
    }
    lastUpdate_ = shift ? Update::shifted : Update::extended;
    return s.image;
}

const QImage& MapLayerCache::layerOverBase(std::size_t slot, const QImage& base) {
    static const QImage none;
    if (slot >= slots_.size() || !slots_[slot].valid || slots_[slot].image.size() != base.size() ||
        base.format() != QImage::Format_ARGB32_Premultiplied) {
        return none;
    }
    const Slot& s = slots_[slot];
    if (over_.valid && over_.slot == slot && over_.version == s.version &&
        over_.baseKey == base.cacheKey() && over_.image.size() == base.size()) {
        return over_.image;
    }
    if (s.moved) {
        return none;
    }
    const QImage& layer = s.image;
    if (over_.valid && over_.slot == slot && over_.version == s.previousVersion &&
        over_.baseKey == base.cacheKey() && over_.image.size() == base.size() && s.lastChange) {
        // The layer changed in place, as a replay step extends it: only there is the base taken
        // again and the layer laid over it, under a clip that leaves every pixel what a whole
        // blend gives it.
        over_.version = s.version;
        uchar* const bits = over_.image.bits();
        const qsizetype line = over_.image.bytesPerLine();
        for (const QRect& rect : *s.lastChange) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                std::memcpy(bits + y * line + rect.left() * 4,
                            base.constBits() + y * base.bytesPerLine() + rect.left() * 4,
                            static_cast<std::size_t>(rect.width()) * 4);
            }
        }
        // A view of the same pixels without the ratio, so the clip is in device pixels.
        QImage pixels(bits, over_.image.width(), over_.image.height(), line, over_.image.format());
        QPainter painter(&pixels);
        painter.setClipRegion(*s.lastChange);
        painter.drawImage(QPointF(0, 0), layer);
        painter.end();
        return over_.image;
    }
    if (over_.image.size() != base.size() || over_.image.format() != base.format()) {
        over_.image = QImage(base.size(), base.format());
    }
    over_.image.setDevicePixelRatio(base.devicePixelRatio());
    // Copied and blended band by band on the painting threads, as a frame would do it.
    MapFrameBands::paint(over_.image, base, [&layer](QPainter& painter, const QRect&) {
        painter.drawImage(QPointF(0, 0), layer);
    });
    over_.valid = true;
    over_.slot = slot;
    over_.version = s.version;
    over_.baseKey = base.cacheKey();
    return over_.image;
}

void MapLayerCache::paintOverStillFrame(bool sameKey, QImage& target, const QImage& under,
                                        const QTransform& view, const PaintPart& paintPart) {
    const bool sameGround = still_.under == under.cacheKey() && still_.view == view &&
                            still_.size == target.size() && still_.format == target.format() &&
                            still_.ratio == target.devicePixelRatio();
    if (!sameKey || !sameGround || under.isNull() || target.isNull()) {
        still_.under = under.cacheKey();
        still_.view = view;
        still_.size = target.size();
        still_.format = target.format();
        still_.ratio = target.devicePixelRatio();
        still_.painted = false;
        lastStillUse_ = StillUse::none;
        paintPart(target, under, MapFramePart::whole);
        return;
    }
    if (still_.painted) {
        lastStillUse_ = StillUse::reused;
    } else {
        if (still_.image.size() != target.size() || still_.image.format() != target.format()) {
            still_.image = QImage(target.size(), target.format());
        }
        still_.image.setDevicePixelRatio(target.devicePixelRatio());
        paintPart(still_.image, under, MapFramePart::still);
        still_.painted = true;
        lastStillUse_ = StillUse::painted;
    }
    paintPart(target, still_.image, MapFramePart::last);
}

void drawMapLayerImage(QPainter& painter, const QImage& layer, MapPaintOps* recording) {
    if (layer.isNull()) {
        return;
    }
    // The layer is in device pixels already: it goes on with no transform but a band's shift.
    const QImage* image = &layer;
    if (recording != nullptr) {
        recording->push_back({QRectF(layer.rect()), QTransform(), QPainter::RenderHints(),
                              [image](QPainter& p) { p.drawImage(QPointF(0, 0), *image); }});
        return;
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}

std::optional<QPoint> wholePixelShift(const QTransform& before, const QTransform& now,
                                      const QSize& bounds) {
    if (before.m11() != now.m11() || before.m12() != now.m12() || before.m13() != now.m13() ||
        before.m21() != now.m21() || before.m22() != now.m22() || before.m23() != now.m23() ||
        before.m33() != now.m33() || before.type() == QTransform::TxProject) {
        return std::nullopt;
    }
    // A pan's offsets are sums of fractional positions: a whole step lands a rounding error off
    // a whole number, far below anything a pixel shows.
    constexpr double kWhole = 1e-6;
    const double dx = now.dx() - before.dx();
    const double dy = now.dy() - before.dy();
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::abs(dx - std::round(dx)) > kWhole ||
        std::abs(dy - std::round(dy)) > kWhole || std::abs(dx) >= bounds.width() ||
        std::abs(dy) >= bounds.height()) {
        return std::nullopt;
    }
    return QPoint(static_cast<int>(std::lround(dx)), static_cast<int>(std::lround(dy)));
}

void shiftImagePixels(QImage& image, const QPoint& by, QImage& spare) {
    if (image.isNull() || by.isNull() || std::abs(by.x()) >= image.width() ||
        std::abs(by.y()) >= image.height()) {
        return;
    }
    if (spare.size() != image.size() || spare.format() != image.format()) {
        spare = QImage(image.size(), image.format());
    }
    spare.setDevicePixelRatio(image.devicePixelRatio());
    // Copied into the other buffer on all threads: one thread moving an 8 MB picture in place
    // was most of a pan step's cost, with three such pictures per step.
    MapFrameBands::copyShifted(spare, image, by);
    std::swap(image, spare);
}

QRegion exposedByShift(const QSize& size, const QPoint& by) {
    const QRect whole(QPoint(0, 0), size);
    return QRegion(whole).subtracted(QRegion(whole.translated(by)));
}

}  // namespace korvalt
