#include "app/services/qt/qt_image_decoder.h"

#include <QBuffer>
#include <QImageReader>

#include "app/services/qt/qt_image_pixels.h"

namespace korvalt {

namespace {

// Megabytes one decoded image may take.
constexpr int kAllocationLimitMb = 512;

}  // namespace

QImage decodeFirstFrame(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        throw ImageDecodeError("The image file is empty");
    }
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg") {
        throw ImageDecodeError("The file is not a JPEG or PNG image");
    }
    const QSize size = reader.size();
    if (size.width() > kMaxDecodedImageSide || size.height() > kMaxDecodedImageSide) {
        throw ImageDecodeError("The image is too large (" + std::to_string(size.width()) + " × " +
                               std::to_string(size.height()) + " pixels; at most " +
                               std::to_string(kMaxDecodedImageSide) + " a side)");
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        throw ImageDecodeError("The image cannot be read: " + reader.errorString().toStdString());
    }
    return image;
}

DecodedImage QtImageDecoder::decode(std::string_view bytes) const {
    QImage image = decodeFirstFrame(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    const int width = image.width();
    const int height = image.height();
    return DecodedImage{width, height, std::make_shared<QtImagePixels>(std::move(image))};
}

}  // namespace korvalt
