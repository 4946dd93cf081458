#include "app/views/map_layer_cache.h"

#include <QRegion>

#include <algorithm>
#include <cmath>

#include "app/views/map_frame_bands.h"

namespace korvalt {

namespace {

// Items whose drawing may differ between `before` and `now`: everything from the first item that
// differs on, and the one before it, whose end may have been a cap and is now a join.
void addChanged(const std::vector<MapLayerItem>& before, const std::vector<MapLayerItem>& now,
                std::vector<const MapLayerItem*>& changed) {
    const auto [b, n] = std::mismatch(before.begin(), before.end(), now.begin(), now.end());
    const std::size_t same = static_cast<std::size_t>(b - before.begin());
    if (same == before.size() && same == now.size()) {
        return;
    }
    const std::size_t from = same > 0 ? same - 1 : 0;
    for (std::size_t i = from; i < before.size(); ++i) {
        changed.push_back(&before[i]);
    }
    for (std::size_t i = from; i < now.size(); ++i) {
        changed.push_back(&now[i]);
    }
}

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
    QRegion dirty;
    if (!repaint) {
        std::vector<const MapLayerItem*> changed;
        for (std::size_t i = 0; i < content.lists.size(); ++i) {
            addChanged(s.content.lists[i], content.lists[i], changed);
        }
        if (changed.empty()) {
            lastUpdate_ = Update::reused;
            return s.image;
        }
        const double r = content.reach;
        qint64 area = 0;
        for (const MapLayerItem* item : changed) {
            // Items that are not finite draw nothing.
            if (!finiteItem(*item)) {
                continue;
            }
            const QRectF box(
                QPointF(std::min(item->ax, item->bx) - r, std::min(item->ay, item->by) - r),
                QPointF(std::max(item->ax, item->bx) + r, std::max(item->ay, item->by) + r));
            // Two device pixels of slack for anti-aliasing, as the canvas gives every shape.
            const QRect device =
                mapToDevice.mapRect(box).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(whole);
            if (!device.isEmpty()) {
                dirty += device;
                area += qint64(device.width()) * device.height();
            }
        }
        // Past a third of the layer, clipping saves little over painting it whole in bands.
        repaint = area * 3 > qint64(pixels.width()) * pixels.height();
    }
    s.content = std::move(content);
    s.valid = true;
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
    if (!dirty.isEmpty()) {
        QPainter painter(&s.image);
        painter.setClipRegion(dirty);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(whole, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setTransform(deviceView);
        painter.setRenderHint(QPainter::Antialiasing, true);
        paint(painter, nullptr);
    }
    lastUpdate_ = Update::extended;
    return s.image;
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

void appendTransform(std::vector<double>& style, const QTransform& t) {
    style.insert(style.end(),
                 {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()});
}

}  // namespace korvalt
