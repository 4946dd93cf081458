#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/seams/image_decoder.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {

inline constexpr std::size_t kMaxSkarboFileNameChars = 100;
inline constexpr const char* kMapImageTooLargeMessage = "Map image too large (max 16384 px a side)";
// The largest map file the screen loads (File, the catalogue's download): what a package carries
// as its map, so that a session on any map loaded can be exported, uploaded and autosaved.
inline constexpr std::uint64_t kMaxMapFileBytes = KvtExchange::kMaxImageBytes;

// The temporary file a catalogue download is written to: "kvt_" and the download's base name,
// with characters outside [A-Za-z0-9._-] turned into "_", no leading dot and at most 100
// characters; "skarbo_map.jpg" when nothing is left.
std::string skarboTempFileName(std::string_view downloadName);

// The first frame of a map image; ImageDecodeError for broken bytes and, with
// kMapImageTooLargeMessage, for an image beyond kMaxDecodedImageSide on a side.
DecodedImage decodeMapImage(const ImageDecoder& decoder, std::string_view bytes);
// The same for the image in `file`; IoError when it cannot be read.
DecodedImage decodeMapImageFile(const ImageDecoder& decoder, const std::filesystem::path& file);

}  // namespace korvalt
