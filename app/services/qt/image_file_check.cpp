#include "app/services/qt/image_file_check.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace korvalt {

namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr const char* kEndsEarly = "the file ends early, its last part is missing";

std::uint8_t byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t{byteAt(bytes, at)} << 24) | (std::uint32_t{byteAt(bytes, at + 1)} << 16) |
           (std::uint32_t{byteAt(bytes, at + 2)} << 8) | std::uint32_t{byteAt(bytes, at + 3)};
}

// Markers that stand alone, without a length: restart markers, TEM, and the stuffed zero that
// a decoder tolerates between segments.
bool standaloneMarker(std::uint8_t marker) {
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Walks the segments from the start-of-image marker to the end-of-image marker. Segment
// payloads are skipped by their lengths (an embedded thumbnail holds markers of its own), and
// the entropy-coded data after a start-of-scan header is read up to the next marker that is not
// a stuffed byte or a restart. Stray bytes between segments are passed over, as decoders do.
std::optional<std::string> jpegDamage(std::string_view b) {
    const std::size_t n = b.size();
    std::size_t pos = 2;
    for (;;) {
        while (pos < n && byteAt(b, pos) != 0xFF) {
            ++pos;
        }
        while (pos < n && byteAt(b, pos) == 0xFF) {
            ++pos;
        }
        if (pos >= n) {
            return kEndsEarly;
        }
        const std::uint8_t marker = byteAt(b, pos++);
        if (marker == 0xD9) {
            return std::nullopt;
        }
        if (standaloneMarker(marker)) {
            continue;
        }
        if (n - pos < 2) {
            return kEndsEarly;
        }
        const std::size_t length = (std::size_t{byteAt(b, pos)} << 8) | byteAt(b, pos + 1);
        if (length < 2) {
            return "a segment of the file is broken";
        }
        if (n - pos < length) {
            return kEndsEarly;
        }
        pos += length;
        if (marker != 0xDA) {
            continue;
        }
        for (;;) {
            const void* found = std::memchr(b.data() + pos, 0xFF, n - pos);
            if (found == nullptr) {
                return kEndsEarly;
            }
            pos = static_cast<std::size_t>(static_cast<const char*>(found) - b.data());
            if (pos + 1 >= n) {
                return kEndsEarly;
            }
            const std::uint8_t next = byteAt(b, pos + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                pos += 2;
            } else if (next == 0xFF) {
                ++pos;
            } else {
                break;  // the marker after the scan
            }
        }
    }
}

std::optional<std::string> pngDamage(std::string_view b) {
    const std::size_t n = b.size();
    std::size_t pos = kPngSignature.size();
    for (;;) {
        if (n - pos < 12) {
            return kEndsEarly;
        }
        const std::uint32_t length = bigEndian32(b, pos);
        if (length > 0x7FFFFFFFu) {
            return "a chunk of the file is broken";
        }
        if (n - pos - 12 < length) {
            return kEndsEarly;
        }
        const std::string_view typeAndData = b.substr(pos + 4, 4 + std::size_t{length});
        const std::string type(typeAndData.substr(0, 4));
        // crc32_z takes the whole chunk at once, however long.
        const auto crc = static_cast<std::uint32_t>(
            crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(typeAndData.data()),
                    typeAndData.size()));
        if (crc != bigEndian32(b, pos + 8 + length)) {
            return "the checksum of its " + type + " chunk is wrong, the file is damaged";
        }
        if (type == "IEND") {
            return std::nullopt;
        }
        pos += 12 + std::size_t{length};
    }
}

}  // namespace

std::optional<std::string> imageFileDamage(std::string_view bytes) {
    if (bytes.size() >= 3 && byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xD8 &&
        byteAt(bytes, 2) == 0xFF) {
        return jpegDamage(bytes);
    }
    if (bytes.starts_with(kPngSignature)) {
        return pngDamage(bytes);
    }
    return std::nullopt;
}

}  // namespace korvalt
