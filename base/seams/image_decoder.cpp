#include "base/seams/image_decoder.h"

#include "base/atomic_file_writer.h"

namespace korvalt {

DecodedImage ImageDecoder::decodeFile(const std::filesystem::path& file) const {
    const std::optional<std::string> bytes = readFileBytes(file);
    if (!bytes) {
        throw IoError("Cannot read " + file.string());
    }
    return decode(*bytes);
}

DecodedImage FakeImageDecoder::decode(std::string_view bytes) const {
    ++calls_;
    if (bytes.empty()) {
        throw ImageDecodeError("The image is empty");
    }
    return DecodedImage{width_, height_, nullptr};
}

}  // namespace korvalt
