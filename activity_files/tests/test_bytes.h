/*
 * Builds the bytes of a test text in several encodings. bytesOf passes the text through unchanged,
 * while utf16 and utf32LittleEndian first decode it into code points and then write each one after
 * a byte order mark. The decoder checks nothing, so its input must be well-formed UTF-8.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvalt::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The code points of well-formed UTF-8 text.
inline std::vector<std::uint32_t> codePoints(std::string_view utf8) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        std::uint32_t cp = length == 1   ? b
                           : length == 2 ? b & 0x1F
                           : length == 3 ? b & 0x0F
                                         : b & 0x07;
        for (int k = 1; k < length; ++k) {
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 0x29,
            // which is U+00E9.
            cp = cp << 6 | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

inline void putUnit16(Bytes& out, std::uint32_t u, bool bigEndian) {
    const auto hi = static_cast<std::uint8_t>(u >> 8);
    const auto lo = static_cast<std::uint8_t>(u & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
}

// UTF-16 with its byte order mark.
inline Bytes utf16(std::string_view utf8, bool bigEndian) {
    Bytes out;
    putUnit16(out, 0xFEFF, bigEndian);
    for (std::uint32_t cp : codePoints(utf8)) {
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper bits give D83D and its lower ten DE00.
            putUnit16(out, 0xD800 + ((cp - 0x10000) >> 10), bigEndian);
            putUnit16(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), bigEndian);
        } else {
            putUnit16(out, cp, bigEndian);
        }
    }
    return out;
}

inline void putUnit32LittleEndian(Bytes& out, std::uint32_t u) {
    // Low byte first, so the mark 0xFEFF comes out as FF FE 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(u >> shift));
    }
}

// UTF-32 little-endian with its byte order mark.
inline Bytes utf32LittleEndian(std::string_view utf8) {
    Bytes out;
    putUnit32LittleEndian(out, 0xFEFF);
    for (std::uint32_t cp : codePoints(utf8)) {
        putUnit32LittleEndian(out, cp);
    }
    return out;
}

}  // namespace korvalt::testing
