#pragma once

#include <memory>
#include <string_view>

#include "base/errors.h"

namespace korvalt {

// The decoded pixels of an image, in the form the painters of the platform draw. Toolkit-free
// code only passes them on.
class ImagePixels {
  public:
    virtual ~ImagePixels() = default;
};

// The first frame of a JPEG or PNG image: its size in pixels and a shared handle to its pixels.
// Copies share the pixels.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::shared_ptr<const ImagePixels> pixels;

    bool operator==(const DecodedImage&) const = default;
};

// Bytes that are no JPEG or PNG image, are broken, or describe an image too large to decode.
// The message is shown to the user as it is.
class ImageDecodeError : public KorvaltError {
  public:
    using KorvaltError::KorvaltError;
};

// Sides longer than this are refused before any pixel memory is taken.
inline constexpr int kMaxDecodedImageSide = 16384;

class ImageDecoder {
  public:
    virtual ~ImageDecoder() = default;
    // Throws ImageDecodeError.
    virtual DecodedImage decode(std::string_view bytes) const = 0;
};

// A decoder for toolkit-free tests: every non-empty input decodes to the size it is given, with
// no pixels; empty input fails as broken bytes would. Counts its calls.
class FakeImageDecoder final : public ImageDecoder {
  public:
    explicit FakeImageDecoder(int width = 640, int height = 480) : width_(width), height_(height) {}
    DecodedImage decode(std::string_view bytes) const override;
    void setSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    int calls() const { return calls_; }

  private:
    int width_;
    int height_;
    mutable int calls_ = 0;
};

}  // namespace korvalt
