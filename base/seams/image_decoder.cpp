#include "base/seams/image_decoder.h"

namespace korvalt {

DecodedImage FakeImageDecoder::decode(std::string_view bytes) const {
    ++calls_;
    if (bytes.empty()) {
        throw ImageDecodeError("The image is empty");
    }
    return DecodedImage{width_, height_, nullptr};
}

}  // namespace korvalt
