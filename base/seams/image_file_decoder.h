#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/seams/image_decoder.h"

namespace korvalt {

// A decoder that reads an image file as it decodes it, so a big map's compressed bytes and its
// pixels are never held at once. A platform decoder offers it beside `ImageDecoder`.
class ImageFileDecoder {
  public:
    virtual ~ImageFileDecoder() = default;
    // Throws IoError when the file cannot be read, ImageDecodeError as `ImageDecoder::decode`.
    virtual DecodedImage decodeFile(const std::filesystem::path& file) const = 0;
};

// The image in `file` through `decoder`: read as it is decoded when the decoder can do that,
// else read whole and decoded from memory. Throws IoError when the file cannot be read,
// ImageDecodeError for what is no image.
inline DecodedImage decodeImageFile(const ImageDecoder& decoder,
                                    const std::filesystem::path& file) {
    if (const auto* reading = dynamic_cast<const ImageFileDecoder*>(&decoder)) {
        return reading->decodeFile(file);
    }
    const std::optional<std::string> bytes = readFileBytes(file);
    if (!bytes) {
        throw IoError("Cannot read " + file.string());
    }
    return decoder.decode(*bytes);
}

}  // namespace korvalt
