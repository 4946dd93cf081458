#include "app/services/qt/qt_image_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <unistd.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/services/qt/image_file_check.h"
#include "app/services/qt/qt_image_pixels.h"
#include "base/errors.h"
#include "base/pending_files.h"

namespace korvalt {

namespace {

// Megabytes one decoded image may take.
constexpr int kAllocationLimitMb = 512;

// Qt's image readers report broken data (a JPEG's "Corrupt JPEG data: ...") only as warnings
// of the message system and still hand back a picture. While one decode runs, the warnings its
// thread emits are collected here instead of being printed; every other message goes on to the
// handler that was installed before. One decode at a time installs the handler.
std::mutex decodeWarningsMutex;
QtMessageHandler handlerBeforeDecode = nullptr;
thread_local std::string* decodeWarnings = nullptr;

void collectDecodeWarning(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    if (decodeWarnings != nullptr && type != QtDebugMsg && type != QtInfoMsg) {
        if (decodeWarnings->empty()) {
            *decodeWarnings = message.trimmed().toStdString();
        }
        return;
    }
    if (handlerBeforeDecode != nullptr) {
        handlerBeforeDecode(type, context, message);
    }
}

class DecodeWarnings {
  public:
    DecodeWarnings() : lock_(decodeWarningsMutex) {
        handlerBeforeDecode = qInstallMessageHandler(&collectDecodeWarning);
        decodeWarnings = &text_;
    }
    ~DecodeWarnings() {
        decodeWarnings = nullptr;
        qInstallMessageHandler(handlerBeforeDecode);
    }
    DecodeWarnings(const DecodeWarnings&) = delete;
    DecodeWarnings& operator=(const DecodeWarnings&) = delete;

    // The first warning, empty when none came.
    const std::string& first() const { return text_; }

  private:
    std::lock_guard<std::mutex> lock_;
    std::string text_;
};

}  // namespace

namespace {

// The first frame read from `device`, once the header's format and size are accepted and
// `damage` (the structure check of the same bytes) found nothing.
QImage readFirstFrame(QIODevice& device,
                      const std::function<std::optional<std::string>()>& damage) {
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
    if (const auto found = damage()) {
        throw ImageDecodeError("The image cannot be read: " + *found);
    }
    QImage image;
    {
        const DecodeWarnings warnings;
        const bool read = reader.read(&image);
        if (!warnings.first().empty()) {
            throw ImageDecodeError("The image cannot be read: it is damaged (" + warnings.first() +
                                   ")");
        }
        if (!read || image.isNull()) {
            throw ImageDecodeError("The image cannot be read: " +
                                   reader.errorString().toStdString());
        }
    }
    // A frame of another size than the header declares (turned a quarter by the file's own
    // orientation at most) is a picture with a part missing.
    if (size.isValid() && image.size() != size && image.size() != size.transposed()) {
        throw ImageDecodeError("The image cannot be read: only part of it could be decoded");
    }
    return image;
}

}  // namespace

QImage decodeFirstFrame(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        throw ImageDecodeError("The image file is empty");
    }
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return readFirstFrame(buffer, [&bytes] {
        return imageFileDamage(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
}

namespace {

DecodedImage decodedImage(QImage image) {
    const int width = image.width();
    const int height = image.height();
    return DecodedImage{width, height, std::make_shared<QtImagePixels>(std::move(image))};
}

}  // namespace

DecodedImage QtImageDecoder::decode(std::string_view bytes) const {
    return decodedImage(decodeFirstFrame(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))));
}

DecodedImage QtImageDecoder::decodeFile(const std::filesystem::path& file) const {
    // The file as this program's writes asked so far leave it (a map it has just saved or
    // downloaded included).
    const int fd = openFileForReading(file);
    QFile device;
    if (fd < 0 || !device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw IoError("Cannot read " + file.string());
    }
    if (device.size() == 0) {
        throw ImageDecodeError("The image file is empty");
    }
    // The structure check walks the file mapped, and the decoder then reads it from the file as
    // a bare QImageReader would: the compressed bytes are never on the heap, and the mapping is
    // gone before the pixels are allocated, so a big map's file does not sit in memory beside
    // its pixels.
    const uchar* mapped = device.map(0, device.size());
    if (mapped == nullptr) {
        const QByteArray bytes = device.readAll();
        return decodedImage(decodeFirstFrame(bytes));
    }
    const std::size_t size = static_cast<std::size_t>(device.size());
    return decodedImage(readFirstFrame(device, [&device, &mapped, size] {
        auto found = imageFileDamage(std::string_view(reinterpret_cast<const char*>(mapped), size));
        device.unmap(const_cast<uchar*>(mapped));
        mapped = nullptr;
        return found;
    }));
}

}  // namespace korvalt
