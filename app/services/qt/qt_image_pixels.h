#pragma once

#include <QImage>

#include "base/seams/image_decoder.h"

namespace korvalt {

// The pixels behind a DecodedImage made by the Qt decoder. Header-only, so that the views can
// draw a decoded image without linking the adapters.
class QtImagePixels final : public ImagePixels {
  public:
    explicit QtImagePixels(QImage image) : image_(std::move(image)) {}
    const QImage& image() const { return image_; }

  private:
    QImage image_;
};

// The image to draw; a null image for pixels from another decoder (or none).
inline QImage qtImage(const DecodedImage& decoded) {
    const auto* pixels = dynamic_cast<const QtImagePixels*>(decoded.pixels.get());
    return pixels != nullptr ? pixels->image() : QImage();
}

}  // namespace korvalt
