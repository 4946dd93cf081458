#include "app/views/map_frame_bands.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    int done = 0;

    void paintOne(int band) {
        const QRect area(0, band * rows, width, std::min(rows, height - band * rows));
        QImage view(bits + area.top() * bytesPerLine, width, area.height(), bytesPerLine, format);
        view.setDotsPerMeterX(dotsPerMeterX);
        view.setDotsPerMeterY(dotsPerMeterY);
        QPainter painter(&view);
        painter.setTransform(QTransform::fromTranslate(0, -area.top()));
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

}  // namespace

void MapFrameBands::paint(QImage& target, const PaintBand& paintBand) {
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
    bands->rows = kBandRows;
    bands->count = (target.height() + bands->rows - 1) / bands->rows;
    bands->paintBand = &paintBand;

    QThreadPool* pool = QThreadPool::globalInstance();
    const int workers = std::min(bands->count, pool->maxThreadCount()) - 1;
    for (int i = 0; i < workers; ++i) {
        pool->start([bands] { bands->work(); });
    }
    bands->work();
    std::unique_lock lock(bands->mutex);
    bands->allDone.wait(lock, [&] { return bands->done == bands->count; });
}

}  // namespace korvalt
