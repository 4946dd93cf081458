#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvalt {

// What is wrong with the structure of JPEG or PNG bytes, none when they are whole. The image
// decoders fill a picture cut short with grey, or stop before its last bytes, and still report
// success; a map taken from such bytes would silently replace the user's map. So a JPEG must
// reach its end-of-image marker after its scans, and a PNG must reach its IEND chunk with every
// chunk's checksum right. Bytes of any other format are left to the decoder.
std::optional<std::string> imageFileDamage(std::string_view bytes);

}  // namespace korvalt
