#include "app/services/qt/qt_image_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "app/services/qt/qt_image_pixels.h"

namespace korvalt {

namespace {

// Megabytes one decoded image may take.
constexpr int kAllocationLimitMb = 512;

// The first frame read from `device`, open and not empty.
QImage decodeFirstFrame(QIODevice& device) {
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    QImageReader reader(&device);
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

DecodedImage decodedImage(QImage image) {
    const int width = image.width();
    const int height = image.height();
    return DecodedImage{width, height, std::make_shared<QtImagePixels>(std::move(image))};
}

}  // namespace

QImage decodeFirstFrame(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        throw ImageDecodeError("The image file is empty");
    }
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return decodeFirstFrame(buffer);
}

DecodedImage QtImageDecoder::decode(std::string_view bytes) const {
    QImage image = decodeFirstFrame(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return decodedImage(std::move(image));
}

DecodedImage QtImageDecoder::decodeFile(const std::filesystem::path& file) const {
    // Read as the decoder asks for it: a big map's compressed bytes never sit in memory beside
    // its pixels.
    QFile device(QString::fromStdString(file.string()));
    if (!device.open(QIODevice::ReadOnly)) {
        throw IoError("Cannot read " + file.string());
    }
    if (device.size() == 0) {
        throw ImageDecodeError("The image file is empty");
    }
    return decodedImage(decodeFirstFrame(device));
}

}  // namespace korvalt
