#include "app/views/map_frame_bands.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace korvalt {

namespace {

// What the caller and the workers share. Workers hold it by a shared pointer: one the pool
// starts after the last band was claimed finds nothing to do and may outlive the call.
struct Bands {
    uchar* bits = nullptr;
    int width = 0;
    int height = 0;
    qsizetype bytesPerLine = 0;
    QImage::Format format = QImage::Format_Invalid;
    int dotsPerMeterX = 0;
    int dotsPerMeterY = 0;
    int count = 0;
    int rows = 0;
    const MapFrameBands::PaintBand* paintBand = nullptr;
    // What each band starts from, when not from the target's own rows: rows to copy when the base
    // matches the target's size and format, or a picture to stretch over it.
    const uchar* baseBits = nullptr;
    qsizetype baseBytesPerLine = 0;
    const QImage* stretchedBase = nullptr;

    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    int done = 0;

    void paintOne(int band) {
        const QRect area(0, band * rows, width, std::min(rows, height - band * rows));
        uchar* const first = bits + area.top() * bytesPerLine;
        if (baseBits != nullptr) {
            const qsizetype line = std::min(bytesPerLine, baseBytesPerLine);
            for (int y = area.top(); y <= area.bottom(); ++y) {
                std::memcpy(bits + y * bytesPerLine, baseBits + y * baseBytesPerLine,
                            static_cast<std::size_t>(line));
            }
        }
        QImage view(first, width, area.height(), bytesPerLine, format);
        view.setDotsPerMeterX(dotsPerMeterX);
        view.setDotsPerMeterY(dotsPerMeterY);
        QPainter painter(&view);
        painter.setTransform(QTransform::fromTranslate(0, -area.top()));
        if (stretchedBase != nullptr) {
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(0, 0, width, height), *stretchedBase);
            painter.restore();
        }
        (*paintBand)(painter, area);
        painter.end();
    }

    // Paints bands until none is left unclaimed.
    void work() {
        for (int band = next.fetch_add(1); band < count; band = next.fetch_add(1)) {
            paintOne(band);
            const std::lock_guard lock(mutex);
            if (++done == count) {
                allDone.notify_all();
            }
        }
    }
};

void paintBands(QImage& target, const QImage* base, const MapFrameBands::PaintBand& paintBand) {
    if (target.isNull()) {
        return;
    }
    auto bands = std::make_shared<Bands>();
    bands->bits = target.bits();
    bands->width = target.width();
    bands->height = target.height();
    bands->bytesPerLine = target.bytesPerLine();
    bands->format = target.format();
    bands->dotsPerMeterX = target.dotsPerMeterX();
    bands->dotsPerMeterY = target.dotsPerMeterY();
    bands->rows = MapFrameBands::kBandRows;
    bands->count = (target.height() + bands->rows - 1) / bands->rows;
    bands->paintBand = &paintBand;
    if (base != nullptr) {
        if (base->size() == target.size() && base->format() == target.format()) {
            // A base over the target's own memory is already in place.
            if (base->constBits() != bands->bits) {
                bands->baseBits = base->constBits();
                bands->baseBytesPerLine = base->bytesPerLine();
            }
        } else {
            bands->stretchedBase = base;
        }
    }

    QThreadPool* pool = QThreadPool::globalInstance();
    const int workers = std::min(bands->count, pool->maxThreadCount()) - 1;
    for (int i = 0; i < workers; ++i) {
        pool->start([bands] { bands->work(); });
    }
    bands->work();
    std::unique_lock lock(bands->mutex);
    bands->allDone.wait(lock, [&] { return bands->done == bands->count; });
}

}  // namespace

void MapFrameBands::paint(QImage& target, const PaintBand& paintBand) {
    paintBands(target, nullptr, paintBand);
}

void MapFrameBands::paint(QImage& target, const QImage& base, const PaintBand& paintBand) {
    // A null base leaves nothing to start from but the target itself.
    paintBands(target, base.isNull() ? nullptr : &base, paintBand);
}

namespace {

// The calls of a frame worked out on a painter over `pixels` with `view` and the target's ratio.
MapPaintOps recordFrame(QImage& pixels, qreal ratio, const QTransform& view,
                        const MapFrameBands::Record& record, const QRect* within = nullptr) {
    MapPaintOps ops;
    QPainter recorder(&pixels);
    if (within != nullptr) {
        // The canvas keeps no call that misses the clip.
        recorder.setClipRect(*within);
    }
    recorder.setTransform(view * QTransform::fromScale(ratio, ratio));
    record(recorder, ops);
    return ops;
}

// The target's pixels without its device pixel ratio.
QImage withoutRatio(QImage& target) {
    QImage pixels(target.bits(), target.width(), target.height(), target.bytesPerLine(),
                  target.format());
    pixels.setDotsPerMeterX(target.dotsPerMeterX());
    pixels.setDotsPerMeterY(target.dotsPerMeterY());
    return pixels;
}

}  // namespace

void MapFrameBands::paintRecorded(QImage& target, const QImage* base, const QTransform& view,
                                  const Record& record) {
    if (target.isNull()) {
        return;
    }
    // The band images carry no device pixel ratio, so neither may the image the frame is worked
    // out on: the ratio goes into the transform instead, and every recorded call and box is in
    // the target's own pixels.
    QImage pixels = withoutRatio(target);
    const MapPaintOps ops = recordFrame(pixels, target.devicePixelRatio(), view, record);
    paintBands(pixels, base != nullptr && !base->isNull() ? base : nullptr,
               [&ops](QPainter& painter, const QRect& band) {
                   drawMapPaintOps(painter, ops, QRectF(band));
               });
}

void MapFrameBands::copyShifted(QImage& target, const QImage& source, const QPoint& by) {
    const int w = target.width();
    const int h = target.height();
    if (target.isNull() || source.size() != target.size() || source.format() != target.format() ||
        std::abs(by.x()) >= w || std::abs(by.y()) >= h) {
        return;
    }
    const qsizetype bytesPerPixel = target.depth() / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(w - std::abs(by.x())) * bytesPerPixel;
    const qsizetype from = by.x() >= 0 ? 0 : -by.x() * bytesPerPixel;
    const qsizetype to = by.x() >= 0 ? by.x() * bytesPerPixel : 0;
    uchar* const bits = target.bits();
    const qsizetype line = target.bytesPerLine();
    const uchar* const sourceBits = source.constBits();
    const qsizetype sourceLine = source.bytesPerLine();
    // Each band writes its own rows of the target and only reads the source.
    paintBands(target, nullptr, [&](QPainter&, const QRect& band) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const int sourceRow = y - by.y();
            if (sourceRow >= 0 && sourceRow < h) {
                std::memcpy(bits + y * line + to, sourceBits + sourceRow * sourceLine + from,
                            rowBytes);
            }
        }
    });
}

void MapFrameBands::repaintRecorded(QImage& target, const QRegion& area, const QTransform& view,
                                    const Record& record) {
    if (target.isNull() || area.isEmpty()) {
        return;
    }
    QImage pixels = withoutRatio(target);
    const QRect bounds = area.boundingRect();
    const MapPaintOps ops = recordFrame(pixels, target.devicePixelRatio(), view, record, &bounds);
    paintBands(pixels, nullptr, [&ops, &area](QPainter& painter, const QRect& band) {
        const QRegion part = area.intersected(band);
        if (part.isEmpty()) {
            return;
        }
        // In the target's pixels: the band's shift is already the painter's transform.
        painter.setClipRegion(part);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(part.boundingRect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        drawMapPaintOps(painter, ops, part);
    });
}

}  // namespace korvalt
