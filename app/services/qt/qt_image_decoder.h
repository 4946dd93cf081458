#pragma once

#include <QByteArray>
#include <QImage>

#include "base/seams/image_decoder.h"
#include "base/seams/image_file_decoder.h"

namespace korvalt {

// The first frame of JPEG or PNG bytes through QImageReader. An image whose header claims a side
// over kMaxDecodedImageSide, or that needs more than 512 MB, is refused before its pixels are
// allocated. Throws ImageDecodeError with a message for the user.
QImage decodeFirstFrame(const QByteArray& bytes);

class QtImageDecoder final : public ImageDecoder, public ImageFileDecoder {
  public:
    DecodedImage decode(std::string_view bytes) const override;
    DecodedImage decodeFile(const std::filesystem::path& file) const override;
};

}  // namespace korvalt
