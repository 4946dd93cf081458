#include "app/views/isom_symbol_thumb.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

#include "app/views/isom_symbol_placeholder_painter.h"

namespace korvalt {

namespace {

constexpr int kSpinnerStepMs = 60;

}  // namespace

IsomSymbolThumb::IsomSymbolThumb(IsomSymbolPictures& pictures, std::string code, bool hasImage,
                                 double size, bool showCode, QWidget* parent)
    : QWidget(parent),
      pictures_(pictures),
      code_(std::move(code)),
      hasImage_(hasImage),
      size_(size),
      showCode_(showCode) {
    setObjectName(QStringLiteral("isomThumb_") + QString::fromStdString(code_));
    setPictureSize(size);
    refresh();
}

void IsomSymbolThumb::setPictureSize(double size) {
    size_ = size;
    const int side = static_cast<int>(std::lround(size));
    setFixedSize(side, side);
    update();
}

void IsomSymbolThumb::refresh() {
    QPointer<IsomSymbolThumb> self(this);
    state_ = pictures_.resolve(code_, hasImage_, [self] {
        if (self) {
            self->refresh();
        }
    });
    const bool loading = state_.status == IsomPictureStatus::loading;
    if (loading && spinner_ == nullptr) {
        spinner_ = new QTimer(this);
        connect(spinner_, &QTimer::timeout, this, [this] {
            spin_ = std::fmod(spin_ + 0.08, 1.0);
            update();
        });
        spinner_->start(kSpinnerStepMs);
    } else if (!loading && spinner_ != nullptr) {
        spinner_->deleteLater();
        spinner_ = nullptr;
    }
    update();
}

void IsomSymbolThumb::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintIsomSymbolPicture(painter, QRectF(0, 0, size_, size_), state_, code_, showCode_, spin_);
}

}  // namespace korvalt
