#include "app/screens/field/field_map_preview.h"

#include <QPainter>

#include <algorithm>

namespace korvalt {

FieldMapPreview::FieldMapPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mapStage"));
}

void FieldMapPreview::setImage(QImage image, double zoom) {
    image_ = std::move(image);
    zoom_ = zoom;
    update();
}

void FieldMapPreview::paintEvent(QPaintEvent*) {
    if (image_.isNull() || image_.width() <= 0 || image_.height() <= 0) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double fit =
        std::min(double(width()) / image_.width(), double(height()) / image_.height());
    const double w = image_.width() * fit * zoom_;
    const double h = image_.height() * fit * zoom_;
    p.drawImage(QRectF((width() - w) / 2, (height() - h) / 2, w, h), image_);
}

}  // namespace korvalt
